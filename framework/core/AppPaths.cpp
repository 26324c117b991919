/*
 * Works out the program's folders from the executable's path, MAIN.INI and the platform, and keeps
 * them in global strings that the other functions here build on. GetPaths has to run first: it
 * sets the alias, brand and paths, creates the folders and records a failure of the data folder in
 * DataFolderError. RequireDataFolder later turns that record into an exception, and Logs_Init
 * calls it before starting the log. The remaining functions derive temporary names, settings keys
 * and version numbers, with the keys depending on the alias and brand set by GetPaths.
 */
#include "framework/core/AppPaths.h"

#include <QSettings>
#include <QString>
#include <QUuid>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "framework/core/ErrorText.h"
#include "framework/core/Errors.h"
#include "framework/core/IniFile.h"
#include "framework/core/Platform.h"
#include "framework/core/Skins.h"
#include "framework/core/Utf8Path.h"
#include "framework/core/Utils.h"
#include "framework/core/Version.h"

namespace kv {

// These values hold only until GetPaths replaces them; the alias then follows the executable's
// name.
std::string AppAlias = "KV_DSB";
int ProgramNumber = 12;
std::string ProgramDisplayName = "Didazazov Ozevo";
int MainVerYear = 2024;
int DefaultSkinIndex = 16;
std::string ProgramFolderName;

// Once GetPaths has run, a path here is either empty, meaning unknown, or UTF-8 text ending in a
// separator. Callers append names directly, so both properties must be kept.
std::string Path_PROGRAM;
std::string Path_DATA;
std::string Path_MODULY;
std::string Path_SZABLONY;
std::string Path_EXPORT;
std::string Path_LOG;
std::string Path_DB;
std::string Path_TEMP;

bool RunedOldVersion = false;
// Empty means no failure was recorded, which is also the case when there is no data folder path at
// all.
std::string DataFolderError;
std::string BrandFolder = "KolVarenta";
std::string RegistryBrand = "Zilk";
std::string TempFilePrefix = "Zilk_";

// Built from the globals at each call, so before GetPaths it is the bare name "MAIN.INI", relative
// to the working folder.
std::string MainIniPath() {
    return Path_PROGRAM + "MAIN.INI";
}
std::string CommonIniPath() {
    return Path_DATA + "COMMON.INI";
}
std::string ProgramIni() {
    return Path_DATA + AppAlias + ".ini";
}

namespace {

// The family's layout under the data folder, in creation order. Two of them carry no trailing
// separator; they are folders all the same.
constexpr std::string_view kFamilyFolders[] = {
    "PERSON/",
    "SPECIAL/",
    "JPG/",
    "IMPORT/",
    "HELP/",
    "SWAP_BLOB",
    "ErrorLog",
    "ZLCZ_SCAN/",
    "BAZY/",
    "PATH_DOK_INSP/",
    "PERSON/SZABLONY/",
    "PERSON/MODULY/",
    "SPECIAL/MODULY/",
};
// These sit under Path_EXPORT, and the inspection folders below under PATH_DOK_INSP, not directly
// in the data folder.
constexpr std::string_view kExportFolders[] = {"SPRWZDN/", "DOK_WNIOS/",     "CERTG/",
                                               "TRACES/",  "CIENKI_KLIENT/", "WYPAS/"};
constexpr std::string_view kInspectionFolders[] = {"ZLECENIA/", "PROGNOZY/"};

constexpr char kSep = platform::kSeparator;

// Relative folder names are written with "/" here and handed out with the platform's separator.
std::string native(std::string_view relative) {
    std::string s(relative);
    std::replace(s.begin(), s.end(), '/', kSep);
    return s;
}

// Empty text stays empty; adding a separator would turn an unknown folder into the root "/".
std::string withSeparator(std::string s) {
    if (!s.empty() && s.back() != kSep) s.push_back(kSep);
    return s;
}

// The clean-up is textual and does not look at the disk: "/opt/a/../b" becomes "/opt/b/", and
// symbolic links are not resolved.
std::string folderOf(const std::filesystem::path& p) {
    return withSeparator(utf8FromPath(p.lexically_normal()));
}

// Settings written on the other platform of the family may carry the other separator.
std::string slashes(std::string s) {
    std::replace(s.begin(), s.end(), kSep == '/' ? '\\' : '/', kSep);
    return s;
}

bool isAbsoluteFolder(const std::string& folder) {
    // "/..."; on Windows also "C:\...", "\\server\share\..." and "\..." (the root of the
    // program's drive).
    const std::filesystem::path p = pathFromUtf8(folder);
    return p.has_root_name() || p.has_root_directory();
}

// Strips spaces and tabs only. A blank value becomes empty, which GetPaths treats like a key that
// is not set.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Holds the path shared by SetUserStoreFile, which assigns through the reference, and
// OpenUserStore, which reads it. Empty selects the platform's own store.
std::filesystem::path& userStoreFile() {
    static std::filesystem::path file;
    return file;
}

// Falls back to the system folder when Path_TEMP is empty, for instance before GetPaths has run.
// The result can still be empty, and Get_Temp then returns names without a folder.
std::string tempBase() {
    if (!Path_TEMP.empty()) return Path_TEMP;
    const auto tmp = platform::systemTempFolder();
    return tmp.empty() ? std::string() : folderOf(tmp);
}

}  // namespace

PathEnvironment PathEnvironment::system() {
    PathEnvironment env;
    env.dataRoot = platform::sharedDataRoot();
    env.tempRoot = platform::systemTempFolder();
#if KV_DEVELOPER_SETTINGS
    // With an empty macro the optional stays unset, and GetPaths skips the developer override.
    if (std::string_view(KV_DEVELOPER_SETTINGS_FILE).size() > 0)
        env.developerSettingsFile = KV_DEVELOPER_SETTINGS_FILE;
#endif
    return env;
}

std::filesystem::path CurrentExecutablePath() {
    return platform::executablePath();
}

// Cuts ".exe" in any letter case. For other names stem() drops whatever follows the last dot, so
// "KV_DSB-1.2" gives "KV_DSB-1", while a name without a dot stays whole.
std::string AliasFromExecutable(const std::filesystem::path& executable) {
    const std::string name = utf8FromPath(executable.filename());
    if (name.size() > 4 && MyUpperCase(name.substr(name.size() - 4)) == ".EXE")
        return name.substr(0, name.size() - 4);
    return utf8FromPath(executable.stem());
}

// A prefix match that ignores case: "kv_dsb_test" gives 12, and a name that does not begin this
// way gives 1.
int ProgramNumberFromAlias(std::string_view alias) {
    return MyUpperCase(alias).starts_with("KV_DSB") ? 12 : 1;
}

void GetPaths(const std::filesystem::path& executable) {
    GetPaths(executable, PathEnvironment::system());
}

// The order matters, since later steps read globals set by earlier ones. The data folder comes
// from APPDATAPATH if given, otherwise from the data root, and the developer setting may replace
// either. If none applies, Path_DATA and the folders under it stay empty.
void GetPaths(const std::filesystem::path& executable, const PathEnvironment& env) {
    AppAlias = AliasFromExecutable(executable);
    ProgramNumber = ProgramNumberFromAlias(AppAlias);
    BrandFolder = ProgramNumber == 12 ? "KolVarenta" : "Zilk";
    RegistryBrand = "Zilk";
    TempFilePrefix = "Zilk_";

    const std::filesystem::path exeFolder =
        std::filesystem::absolute(executable).lexically_normal().parent_path();
    // Must be set before MainIniPath() is called below, which builds on it.
    Path_PROGRAM = folderOf(exeFolder);
    ProgramFolderName = utf8FromPath(exeFolder.filename());

    IniFile mainIni(MainIniPath());
    std::string data = slashes(trimmed(mainIni.readString("PARAM", "APPDATAPATH")));
    if (!data.empty()) {
        // A relative folder is taken from the program folder, never from the working folder.
        if (!isAbsoluteFolder(data)) data = Path_PROGRAM + data;
    } else if (!env.dataRoot.empty()) {
        const std::string root = withSeparator(utf8FromPath(env.dataRoot));
        const std::string directory = slashes(trimmed(mainIni.readString("PARAM", "DIRECTORY")));
        // With root "/srv/data", DIRECTORY "farm" and the program in "/opt/kv", the result is
        // "/srv/data/farm/kv/". Without DIRECTORY the brand folder takes the middle place.
        data = root + (directory.empty() ? BrandFolder : directory) + kSep + ProgramFolderName + kSep;
    }
    RunedOldVersion = mainIni.readBool("PARAM", "RUNEDOLDVERSION", false);
    // APPDATAPATH may come without a final separator; an empty value stays empty.
    data = withSeparator(data);

    if (ProgramNumber == 12) {
        ProgramDisplayName = "Didazazov Ozevo";
        MainVerYear = 2024;
        DefaultSkinIndex = 16;
    } else {
        ProgramDisplayName = "Obsługa programów";
        MainVerYear = 0;
        SetDefaultSkin(SkinProgramNumber(ProgramNumber, ProgramFolderName));
    }

    // Comes after the branch above because the folder name contains ProgramDisplayName.
    // RUNEDOLDVERSION in MAIN.INI switches this override off.
    if (!RunedOldVersion && env.developerSettingsFile) {
        IniFile developer(*env.developerSettingsFile);
        if (developer.readBool("ZILK", "WITH_COMPILER", false))
            data = Path_PROGRAM + "_ " + ProgramDisplayName + kSep;
    }

    // The lambda below reads the global, so this assignment has to come first.
    Path_DATA = data;
    const auto under = [](const char* name) {
        // Without a data folder the result stays empty; otherwise "LOG/" alone would point into
        // the working folder.
        return Path_DATA.empty() ? std::string() : Path_DATA + native(name);
    };
    Path_MODULY = under("MODULY/");
    Path_SZABLONY = under("SZABLONY/");
    Path_EXPORT = under("EXPORT/");
    Path_LOG = under("LOG/");
    Path_DB = under("DB/");
    Path_TEMP = env.tempRoot.empty() ? std::string() : folderOf(env.tempRoot);

    // Clears what an earlier call may have left, so the text describes this run only.
    DataFolderError.clear();
    for (const std::string& folder : StandardFolders()) {
        // A failure is met by the first writer into the folder; only the data folder's own is kept.
        std::error_code ec;
        std::filesystem::create_directories(pathFromUtf8(folder), ec);
        // The directory test runs only if creation reported no error, so it cannot overwrite that
        // error in ec. It catches a path that exists but is something other than a folder, where
        // ec may be empty and the fixed text is used.
        if (folder == Path_DATA && (ec || !std::filesystem::is_directory(pathFromUtf8(folder), ec)))
            DataFolderError = ec ? errorCodeText(ec) : "to nie jest folder";
    }
    // A settings file that is there but cannot be read stops the start here, before anything
    // runs on default settings; a missing one reads as defaults.
    if (!Path_DATA.empty() && DataFolderError.empty()) {
        IniFile common(CommonIniPath());
        IniFile program(ProgramIni());
    }
}

// Lists parents before the folders inside them, based on the current Path_ globals, so GetPaths
// calls it only after setting them. With only a temporary folder known, the list holds that folder
// and its attachment subfolder; with neither known it is empty.
std::vector<std::string> StandardFolders() {
    std::vector<std::string> out;
    if (!Path_DATA.empty()) {
        out = {Path_DATA, Path_MODULY, Path_SZABLONY, Path_EXPORT, Path_LOG, Path_DB};
        if (!Path_TEMP.empty()) out.push_back(Path_TEMP);
        for (auto f : kFamilyFolders) out.push_back(Path_DATA + native(f));
        for (auto f : kExportFolders) out.push_back(Path_EXPORT + native(f));
        for (auto f : kInspectionFolders) out.push_back(Path_DATA + native("PATH_DOK_INSP/") + native(f));
    } else if (!Path_TEMP.empty()) {
        out.push_back(Path_TEMP);
    }
    if (!Path_TEMP.empty()) out.push_back(Path_TEMP + native("ZILK_ZALACZNIKI/"));
    return out;
}

// Only composes text and creates no file. Kind 1 is the temporary folder, 2 a file name ending in
// .TMP, 3 the same with the folder in front, 4 a name without extension and 5 that name with the
// folder. Other kinds give an empty string.
std::string Get_Temp(std::string_view name, int kind) {
    if (kind < 1 || kind > 5) return {};
    const std::string base = tempBase();
    if (kind == 1) return base;
    // Id128 gives 32 hex digits without braces or hyphens, fit for a file name. A new one is made
    // per call, so asking for kind 2 and then kind 3 gives two unrelated names.
    const std::string guid = QUuid::createUuid().toString(QUuid::Id128).toUpper().toStdString();
    const std::string stem = TempFilePrefix + std::string(name) + "_" + guid;
    switch (kind) {
        case 2:
            return stem + ".TMP";
        case 3:
            return base + stem + ".TMP";
        case 4:
            return stem;
        default:
            return base + stem;
    }
}

// The root of the settings keys built below. It follows the alias, so a renamed executable uses
// different keys.
std::string GetAppStoreKeyForm() {
    return "Software/" + RegistryBrand + "/" + AppAlias;
}

// The two parts are joined without a separator: "Main" and "Grid" end the key as "MainGrid".
std::string GetGridViewStoreKeyForm(std::string_view a, std::string_view b) {
    return GetAppStoreKeyForm() + "/" + std::string(a) + std::string(b);
}

std::string GetViewsStoreKey(std::string_view a, std::string_view b, std::string_view name) {
    return GetGridViewStoreKeyForm(a, b) + "/" + std::string(name) + "/Views";
}

std::string GetGridViewStoreKeyDefault() {
    return GetAppStoreKeyForm() + "/Default";
}

// Returns a new object owned by the caller. A file set through SetUserStoreFile wins over the
// platform's store.
std::unique_ptr<QSettings> OpenUserStore() {
    if (!userStoreFile().empty())
        return std::make_unique<QSettings>(QString::fromStdString(utf8FromPath(userStoreFile())),
                                           QSettings::IniFormat);
#ifdef _WIN32
    // The keys are full paths from the hive ("Software/Zilk/KV_DSB/..."), so the store opens the
    // current-user hive itself: HKEY_CURRENT_USER\Software\Zilk\KV_DSB\<window class>.
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER"), QSettings::NativeFormat);
#else
    // Brand and alias choose the store here, so GetPaths must have set them before the first use.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromStdString(RegistryBrand),
                                       QString::fromStdString(AppAlias));
#endif
}

// Affects stores opened afterwards; those already open keep their target. An empty path goes back
// to the platform's store.
void SetUserStoreFile(const std::filesystem::path& file) {
    userStoreFile() = file;
}

void Do_Set_Default_Ext(std::string_view name, std::string_view value) {
    auto store = OpenUserStore();
    // The length is passed along because a string_view need not end in a null character.
    store->setValue(QString::fromStdString(GetGridViewStoreKeyDefault() + "/" + std::string(name)),
                    QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    // Writes the value out at once, so a store opened next can read it.
    store->sync();
}

const platform::ExecutableVersion& ExecutableVersionInfo() {
    // Read once. Where the executable carries a version resource (Windows) it is the source;
    // elsewhere the version and the two build flags are compiled in from the same project
    // version and build options that the resource is made from.
    static const platform::ExecutableVersion version = [] {
        if (auto v = platform::executableVersion()) return *v;
        platform::ExecutableVersion v;
        v.numbers = {KV_VERSION_MAJOR, KV_VERSION_MINOR, KV_VERSION_RELEASE, KV_VERSION_BUILD};
        v.debug = std::string_view(KV_BUILD_TYPE) == "Debug";
        v.preRelease = KV_PRERELEASE != 0;
        return v;
    }();
    return version;
}

const FileVersion& GetFileVersion() {
    // The four numbers are taken in the order major, minor, release, build, the same order as in
    // the compiled-in fallback above.
    static const FileVersion version{ExecutableVersionInfo().numbers[0], ExecutableVersionInfo().numbers[1],
                                     ExecutableVersionInfo().numbers[2], ExecutableVersionInfo().numbers[3]};
    return version;
}

std::string Get_MAIN_Version_Full() {
    const FileVersion& v = GetFileVersion();
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.release) + "." +
           std::to_string(v.build);
}

bool IsPreReleaseBuild() {
    return ExecutableVersionInfo().preRelease;
}

bool IsDebugBuild() {
    return ExecutableVersionInfo().debug;
}

// Meaningful only after GetPaths. An empty Path_DATA records no error and passes here, which is
// why Logs_Init tests for a missing folder itself.
void RequireDataFolder() {
    // Without its data folder the program keeps nothing anywhere else; it says why and stops.
    if (!DataFolderError.empty())
        throw IoError("Nie można utworzyć folderu danych programu " + Path_DATA + " (" + DataFolderError +
                          ").\nSprawdź uprawnienia do tego folderu albo wskaż inny folder danych w pliku " +
                          MainIniPath() + ", sekcja [PARAM], klucz \"APPDATAPATH\".",
                      Path_DATA);
}

void Logs_Init() {
    std::error_code ec;
    // Both places are cleared of this file. The error code is ignored, as a file that is not there
    // is no reason to stop.
    if (!Path_DATA.empty()) std::filesystem::remove(pathFromUtf8(Path_DATA + "Log_Start.TXT"), ec);
    if (!Path_LOG.empty()) std::filesystem::remove(pathFromUtf8(Path_LOG + "Log_Start.TXT"), ec);
    if (Path_LOG.empty())
        throw IoError("Nie można utworzyć pliku Start.LOG: brak folderu danych", "Start.LOG");
    RequireDataFolder();
    const std::string file = Path_LOG + "Start.LOG";
    // Binary mode keeps "\r\n" as written on each platform, and trunc drops the content of the
    // previous run.
    std::ofstream out(pathFromUtf8(file), std::ios::binary | std::ios::trunc);
    out << "Start\r\n";
    // Output is buffered, so a failed write, for example on a full disk, might show only after the
    // flush. The check below relies on it and also covers a file that could not be opened.
    out.flush();
    if (!out) throw IoError("Nie można utworzyć pliku: " + file, file);
}

}  // namespace kv
