#include "Startup.h"

#include "AppPaths.h"
#include "Skins.h"

namespace kv {

void RunStartupSettings(const std::filesystem::path& executable) {
    GetPaths(executable);
    SetSkinFromIni();
    SetBaseKColors();
    SetKColors();
}

}  // namespace kv
