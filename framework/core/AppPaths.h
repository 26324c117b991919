#pragma once

#include <string>

namespace kv {

// Who the running program is and where everything it reads and writes lives. Process-wide,
// set once by GetPaths at start-up and read-only afterwards. Every folder ends with "/".
extern std::string AppAlias;
extern int ProgramNumber;
extern std::string ProgramDisplayName;
extern int MainVerYear;
extern int DefaultSkinIndex;
extern std::string ProgramFolderName;

extern std::string Path_PROGRAM;
extern std::string Path_DATA;
extern std::string Path_MODULY;
extern std::string Path_SZABLONY;
extern std::string Path_EXPORT;
extern std::string Path_LOG;
extern std::string Path_DB;
extern std::string Path_TEMP;

// Settings files.
std::string MainIniPath();    // Path_PROGRAM + "MAIN.INI"
std::string CommonIniPath();  // Path_DATA + "COMMON.INI"
std::string ProgramIni();     // Path_DATA + AppAlias + ".ini"

}  // namespace kv
