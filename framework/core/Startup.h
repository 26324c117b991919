#pragma once

#include <filesystem>

namespace kv {

// The framework's settings pass before any window exists: identity and folders (GetPaths), the
// skin (SetSkinFromIni), the colours and the editor font (SetBaseKColors, SetKColors). Safe to
// run again; it gives the same result. The start window and Logs_Init come after it.
void RunStartupSettings(const std::filesystem::path& executable);

}  // namespace kv
