/*
 * Applies the start-up settings in a fixed order, paths first and base colours before colours.
 */
#include "framework/core/Startup.h"

#include "framework/core/AppPaths.h"
#include "framework/core/Skins.h"

namespace kv {

void RunStartupSettings(const std::filesystem::path& executable) {
    GetPaths(executable);
    SetSkinFromIni();
    SetBaseKColors();
    SetKColors();
}

}  // namespace kv
