#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/Platform.h"

class QSettings;

namespace kv {

// Who the running program is and where everything it reads and writes lives. Process-wide,
// set once by GetPaths at start-up and read-only afterwards. Every folder ends with the
// platform's separator ("/", on Windows "\\").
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

// MAIN.INI [PARAM] "RUNEDOLDVERSION" as GetPaths read it.
extern bool RunedOldVersion;
// Why GetPaths could not create the data folder (for example no rights on the shared data
// root); empty when it exists. Logs_Init refuses to start without it.
extern std::string DataFolderError;
// Per program number: the brand folder under the data root, the brand of the user store keys
// and the prefix of temporary names.
extern std::string BrandFolder;
extern std::string RegistryBrand;
extern std::string TempFilePrefix;

// Throws IoError saying why the data folder could not be created and where to choose another,
// when GetPaths could not create it.
void RequireDataFolder();

// Settings files.
std::string MainIniPath();    // Path_PROGRAM + "MAIN.INI"
std::string CommonIniPath();  // Path_DATA + "COMMON.INI"
std::string ProgramIni();     // Path_DATA + AppAlias + ".ini"

// What GetPaths takes from the machine; tests pass their own folders.
struct PathEnvironment {
    // The shared application-data root: $XDG_DATA_HOME, else ~/.local/share. Empty when it
    // cannot be determined; the data folder is then empty and no data folder is created.
    std::filesystem::path dataRoot;
    // The system temporary folder.
    std::filesystem::path tempRoot;
    // The developer settings file; none in builds without KV_DEVELOPER_SETTINGS.
    std::optional<std::filesystem::path> developerSettingsFile;

    static PathEnvironment system();
};

// The running executable, for GetPaths.
std::filesystem::path CurrentExecutablePath();

// The alias is the executable's file name less ".exe", or less its extension where it has one.
std::string AliasFromExecutable(const std::filesystem::path& executable);
// 12 when the upper-cased alias begins with "KV_DSB", otherwise 1.
int ProgramNumberFromAlias(std::string_view alias);

// Computes identity, folders and the settings-file locations, and creates the folders (with
// their parents; existing ones are left alone, failures are not reported here). Calling it again
// recomputes the same values. Throws InputFileError when a settings file (MAIN.INI, COMMON.INI,
// the program's .ini) is there but cannot be read.
void GetPaths(const std::filesystem::path& executable);
void GetPaths(const std::filesystem::path& executable, const PathEnvironment& env);

// Every folder GetPaths creates, in the order it creates them (the data folder and its family
// layout, then the temporary attachments folder). Folders that cannot be known are left out.
std::vector<std::string> StandardFolders();

// A unique temporary name. stem = TempFilePrefix + name + "_" + 32 hex digits of a new GUID.
//   1 the temporary base folder, 2 stem + ".TMP", 3 base + stem + ".TMP", 4 stem, 5 base + stem;
// any other kind gives an empty text.
std::string Get_Temp(std::string_view name, int kind);

// Keys of the per-user store ("Software/Zilk/KV_DSB" and below; "/" separates levels here).
std::string GetAppStoreKeyForm();
std::string GetGridViewStoreKeyForm(std::string_view a, std::string_view b);
std::string GetViewsStoreKey(std::string_view a, std::string_view b, std::string_view name);
std::string GetGridViewStoreKeyDefault();

// The per-user store (QSettings, native format: ~/.config/<RegistryBrand>/<AppAlias>.conf).
// Everybody reads and writes the store through this, so tests can redirect it.
std::unique_ptr<QSettings> OpenUserStore();
// Redirects the store to one INI file (tests); an empty path restores the native store.
void SetUserStoreFile(const std::filesystem::path& file);
// Writes `value` as string value `name` under GetGridViewStoreKeyDefault().
void Do_Set_Default_Ext(std::string_view name, std::string_view value);

// The program file version: the executable's version resource on Windows, elsewhere compiled
// in from the same project version.
struct FileVersion {
    std::uint16_t major = 0, minor = 0, release = 0, build = 0;
};
// The version numbers with all six flags of the version resource.
const platform::ExecutableVersion& ExecutableVersionInfo();
const FileVersion& GetFileVersion();
// "major.minor.release.build", e.g. "1.0.0.1".
std::string Get_MAIN_Version_Full();
bool IsPreReleaseBuild();
bool IsDebugBuild();

// Deletes old "Log_Start.TXT" files (failures ignored) and writes "Start" to Path_LOG + "Start.LOG".
// Throws IoError when the start log cannot be written.
void Logs_Init();

}  // namespace kv
