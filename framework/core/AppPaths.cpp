#include "AppPaths.h"

namespace kv {

std::string AppAlias = "KV_DSB";
int ProgramNumber = 12;
std::string ProgramDisplayName = "Didazazov Ozevo";
int MainVerYear = 2024;
int DefaultSkinIndex = 16;
std::string ProgramFolderName;

std::string Path_PROGRAM;
std::string Path_DATA;
std::string Path_MODULY;
std::string Path_SZABLONY;
std::string Path_EXPORT;
std::string Path_LOG;
std::string Path_DB;
std::string Path_TEMP;

std::string MainIniPath() { return Path_PROGRAM + "MAIN.INI"; }
std::string CommonIniPath() { return Path_DATA + "COMMON.INI"; }
std::string ProgramIni() { return Path_DATA + AppAlias + ".ini"; }

}  // namespace kv
