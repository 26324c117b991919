/*
 * Checks how the program derives its identity and folders from the path of its executable,
 * MAIN.INI, optional developer settings and the environment. Most tests use GetPathsTest: they
 * write an INI if needed, install an empty executable in a temporary tree, call GetPaths, and then
 * compare the global Path_ variables and the folders on disk. Temporary names, store keys and the
 * start log depend on those globals, so their tests call GetPaths first as well. A data folder
 * that cannot be made is recorded by GetPaths and raised only by Logs_Init.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <algorithm>
#include <regex>

#include "framework/core/AppPaths.h"
#include "framework/core/Errors.h"
#include "framework/core/IniFile.h"
#include "framework/core/Platform.h"
#include "framework/core/Utf8Path.h"
#include "framework/tests/TempDir.h"

namespace kv {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

// A folder written with "/" in the program's notation: the platform's separator throughout.
std::string native(std::string rel) {
    // Where the platform's separator is already "/", the text comes back unchanged.
    std::replace(rel.begin(), rel.end(), '/', platform::kSeparator);
    return rel;
}

// The program's UTF-8 text as a file name.
std::filesystem::path file(const std::string& text) {
    return pathFromUtf8(text);
}

std::string regexQuoted(const std::string& text) {
    // In the replacement, $& stands for the matched character and the backslash before it is
    // literal, so "a.b" becomes "a\.b". Without this, dots or backslashes in a temporary path
    // would act as pattern syntax.
    return std::regex_replace(text, std::regex(R"([.^$|()\\[\]{}*+?])"), R"(\$&)");
}

// One executable name, with the alias and the program number expected from it.
struct AliasCase {
    const char* file;
    const char* alias;
    int number;
};

// The alias drops the extension and keeps the case as written. Number 12 needs the alias to begin
// with KV_DSB in any case, with more letters allowed after it; KV_DS is one letter short and
// xKV_DSB has it in the wrong place, so both give 1.
const AliasCase kAliases[] = {
    {"KV_DSB", "KV_DSB", 12},
    {"KV_DSB.exe", "KV_DSB", 12},
    {"kv_dsbnowy.exe", "kv_dsbnowy", 12},
    {"Kv_Dsb_Test", "Kv_Dsb_Test", 12},
    {"KV_DSB.EXE", "KV_DSB", 12},
    {"other.exe", "other", 1},
    {"KVDSB", "KVDSB", 1},
    {"KV_DS", "KV_DS", 1},
    {"xKV_DSB", "xKV_DSB", 1},
};

class AliasFromName : public ::testing::TestWithParam<AliasCase> {};

TEST_P(AliasFromName, AliasAndProgramNumber) {
    const std::string alias = AliasFromExecutable(std::filesystem::path("/opt/x") / GetParam().file);
    EXPECT_EQ(alias, GetParam().alias);
    EXPECT_EQ(ProgramNumberFromAlias(alias), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(Names, AliasFromName, ::testing::ValuesIn(kAliases));

// A program installed in <tmp>/apps/<folder>/<exe>, the data root and the temporary folder
// inside the same temporary tree.
class GetPathsTest : public ::testing::Test {
  protected:
    // Only the temporary root is created. The data root is left absent, so GetPaths has to make it
    // along with the folders below.
    void SetUp() override {
        env.dataRoot = dir / "share";
        env.tempRoot = dir / "tmp";
        std::filesystem::create_directories(env.tempRoot);
        SetUserStoreFile(dir / "store.conf");
    }
    // The store must not stay pointed at a file in this test's folder, which is removed with the
    // fixture right after.
    void TearDown() override { SetUserStoreFile({}); }

    // The executable is an empty file; the tests use only its path. It may be installed before or
    // after MAIN.INI is written, as long as both precede GetPaths.
    std::filesystem::path install(const std::string& folder, const std::string& exe = "KV_DSB") {
        const auto path = dir / "apps" / folder / exe;
        writeBytes(path, "");
        return path;
    }
    void mainIni(const std::string& folder, const std::string& text) {
        writeBytes(dir / "apps" / folder / "MAIN.INI", text);
    }
    // A file or folder of the temporary tree as the program names it.
    std::string d(const std::string& rel) const {
        // Yields UTF-8 text, the form in which the Path_ globals are held, so that results can be
        // compared as strings.
        return utf8FromPath(dir.path()) + platform::kSeparator + native(rel);
    }

    TempDir dir;
    PathEnvironment env;
};

TEST_F(GetPathsTest, ThisProgramKeepsItsDataUnderTheBrandFolder) {
    GetPaths(install("DSB"), env);
    EXPECT_EQ(AppAlias, "KV_DSB");
    EXPECT_EQ(ProgramNumber, 12);
    EXPECT_EQ(ProgramDisplayName, "Didazazov Ozevo");
    EXPECT_EQ(MainVerYear, 2024);
    EXPECT_EQ(DefaultSkinIndex, 16);
    EXPECT_EQ(ProgramFolderName, "DSB");
    EXPECT_EQ(Path_PROGRAM, d("apps/DSB/"));
    // The data path is built from the data root, the brand folder and the name of the folder the
    // executable lies in; the alias names only the program's INI.
    EXPECT_EQ(Path_DATA, d("share/KolVarenta/DSB/"));
    EXPECT_EQ(Path_MODULY, Path_DATA + native("MODULY/"));
    EXPECT_EQ(Path_SZABLONY, Path_DATA + native("SZABLONY/"));
    EXPECT_EQ(Path_EXPORT, Path_DATA + native("EXPORT/"));
    EXPECT_EQ(Path_LOG, Path_DATA + native("LOG/"));
    EXPECT_EQ(Path_DB, Path_DATA + native("DB/"));
    EXPECT_EQ(Path_TEMP, d("tmp/"));
    EXPECT_EQ(MainIniPath(), d("apps/DSB/MAIN.INI"));
    EXPECT_EQ(CommonIniPath(), Path_DATA + "COMMON.INI");
    EXPECT_EQ(ProgramIni(), Path_DATA + "KV_DSB.ini");
}

TEST_F(GetPathsTest, AnyOtherNameIsTheGenericProgram) {
    GetPaths(install("Narzedzia", "other.exe"), env);
    EXPECT_EQ(AppAlias, "other");
    EXPECT_EQ(ProgramNumber, 1);
    EXPECT_EQ(ProgramDisplayName, "Obsługa programów");
    EXPECT_EQ(MainVerYear, 0);
    EXPECT_EQ(DefaultSkinIndex, 18);
    // A generic program gets a different brand folder, while the last part is still its own
    // folder's name.
    EXPECT_EQ(Path_DATA, d("share/Zilk/Narzedzia/"));
    EXPECT_EQ(ProgramIni(), Path_DATA + "other.ini");
}

TEST_F(GetPathsTest, LowerCaseAliasWithMoreLettersIsThisProgram) {
    GetPaths(install("F", "kv_dsbdemo.exe"), env);
    EXPECT_EQ(AppAlias, "kv_dsbdemo");
    EXPECT_EQ(ProgramNumber, 12);
    EXPECT_EQ(Path_DATA, d("share/KolVarenta/F/"));
}

TEST_F(GetPathsTest, AppDataPathGetsATrailingSeparator) {
    mainIni("F", "[PARAM]\r\nAPPDATAPATH=" + d("dane") + "\r\n");
    GetPaths(install("F"), env);
    EXPECT_EQ(Path_DATA, d("dane/"));
    // The configured folder is used as it is, with neither brand nor program folder added, and the
    // layout is created directly inside it.
    EXPECT_TRUE(std::filesystem::is_directory(file(d("dane/MODULY"))));
}

TEST_F(GetPathsTest, RelativeAppDataPathIsTakenFromTheProgramFolder) {
    // The value holds a single backslash once the C++ escape is read. It is expected to work as a
    // folder separator on every platform, and the path starts at the program's folder, not at the
    // current directory.
    mainIni("F", "[PARAM]\r\nAPPDATAPATH=dane\\biezace\r\n");
    GetPaths(install("F"), env);
    EXPECT_EQ(Path_DATA, d("apps/F/dane/biezace/"));
}

TEST_F(GetPathsTest, DirectoryReplacesTheBrandFolder) {
    mainIni("F", "[PARAM]\r\nDIRECTORY=D\r\n");
    GetPaths(install("F"), env);
    // Only the brand part changes: the program's folder name F still follows it.
    EXPECT_EQ(Path_DATA, d("share/D/F/"));
}

TEST_F(GetPathsTest, MainIniIsReadAsCodePage1250) {
    // In code page 1250, F3 is ó, B3 is ł, A3 is Ł and 9F is ź. The d is written as \x64 because a
    // plain d after \xF3 would be read as another hex digit of that escape.
    mainIni("F", "[PARAM]\r\nDIRECTORY=Sp\xF3\xB3ka \xA3\xF3\x64\x9F\r\n");
    GetPaths(install("F"), env);
    EXPECT_EQ(Path_DATA, d("share/Spółka Łódź/F/"));
    EXPECT_TRUE(std::filesystem::is_directory(file(Path_DATA)));
}

// Notepad's "Unicode" and UTF-8, the second with the quotes Windows' own reader takes off.
TEST_F(GetPathsTest, MainIniSavedAsUnicodeOrUtf8IsReadAsSuch) {
    // Starts with the little-endian byte order mark. Each unit then follows low byte first, so Ł,
    // U+0141, is written as 41 01.
    std::string utf16 = "\xFF\xFE";
    for (char16_t u : std::u16string_view(u"[PARAM]\r\nDIRECTORY=Spółka Łódź\r\n")) {
        utf16.push_back(static_cast<char>(u & 0xFF));
        utf16.push_back(static_cast<char>(u >> 8));
    }
    // The second text has no byte order mark, so UTF-8 has to be recognised from the bytes
    // themselves. Both rounds overwrite the same MAIN.INI.
    for (const std::string& bytes : {utf16, std::string("[PARAM]\r\nDIRECTORY=\"Spółka Łódź\"\r\n")}) {
        mainIni("F", bytes);
        GetPaths(install("F"), env);
        EXPECT_EQ(Path_DATA, d("share/Spółka Łódź/F/"));
    }
}

TEST_F(GetPathsTest, AppDataPathWinsOverDirectory) {
    // This path already ends in a separator, and the result must not gain a second one.
    mainIni("F", "[PARAM]\r\nDIRECTORY=D\r\nAPPDATAPATH=" + d("x") + "/\r\n");
    GetPaths(install("F"), env);
    EXPECT_EQ(Path_DATA, d("x/"));
}

TEST_F(GetPathsTest, DeveloperSettingsMoveTheDataBesideTheProgram) {
    writeBytes(dir / "dev.ini", "[ZILK]\r\nWITH_COMPILER=1\r\n");
    env.developerSettingsFile = dir / "dev.ini";
    GetPaths(install("F"), env);
    // With the switch on, the data goes to a folder beside the executable, named "_ " plus the
    // program's display name, and the data root plays no part.
    EXPECT_EQ(Path_DATA, d("apps/F/_ Didazazov Ozevo/"));
    EXPECT_TRUE(std::filesystem::is_directory(file(Path_LOG)));
}

TEST_F(GetPathsTest, RunedOldVersionSkipsTheDeveloperSettings) {
    writeBytes(dir / "dev.ini", "[ZILK]\r\nWITH_COMPILER=1\r\n");
    env.developerSettingsFile = dir / "dev.ini";
    // The developer settings are the same as in the previous test, so the flag in MAIN.INI alone
    // sends the data back to the data root.
    mainIni("F", "[PARAM]\r\nRUNEDOLDVERSION=1\r\n");
    GetPaths(install("F"), env);
    EXPECT_TRUE(RunedOldVersion);
    EXPECT_EQ(Path_DATA, d("share/KolVarenta/F/"));
}

TEST_F(GetPathsTest, DeveloperSettingsWithoutTheSwitchChangeNothing) {
    writeBytes(dir / "dev.ini", "[ZILK]\r\nWITH_COMPILER=0\r\n");
    env.developerSettingsFile = dir / "dev.ini";
    GetPaths(install("F"), env);
    EXPECT_EQ(Path_DATA, d("share/KolVarenta/F/"));
}

TEST_F(GetPathsTest, CreatesTheWholeLayoutAndIsIdempotent) {
    const auto exe = install("F");
    GetPaths(exe, env);
    // Compared as a whole vector, so the order counts; parents stand before their subfolders.
    // SWAP_BLOB and ErrorLog have no trailing separator, and that difference is part of the
    // comparison.
    const std::vector<std::string> expected = {
        "share/KolVarenta/F/",
        "share/KolVarenta/F/MODULY/",
        "share/KolVarenta/F/SZABLONY/",
        "share/KolVarenta/F/EXPORT/",
        "share/KolVarenta/F/LOG/",
        "share/KolVarenta/F/DB/",
        "tmp/",
        "share/KolVarenta/F/PERSON/",
        "share/KolVarenta/F/SPECIAL/",
        "share/KolVarenta/F/JPG/",
        "share/KolVarenta/F/IMPORT/",
        "share/KolVarenta/F/HELP/",
        "share/KolVarenta/F/SWAP_BLOB",
        "share/KolVarenta/F/ErrorLog",
        "share/KolVarenta/F/ZLCZ_SCAN/",
        "share/KolVarenta/F/BAZY/",
        "share/KolVarenta/F/PATH_DOK_INSP/",
        "share/KolVarenta/F/PERSON/SZABLONY/",
        "share/KolVarenta/F/PERSON/MODULY/",
        "share/KolVarenta/F/SPECIAL/MODULY/",
        "share/KolVarenta/F/EXPORT/SPRWZDN/",
        "share/KolVarenta/F/EXPORT/DOK_WNIOS/",
        "share/KolVarenta/F/EXPORT/CERTG/",
        "share/KolVarenta/F/EXPORT/TRACES/",
        "share/KolVarenta/F/EXPORT/CIENKI_KLIENT/",
        "share/KolVarenta/F/EXPORT/WYPAS/",
        "share/KolVarenta/F/PATH_DOK_INSP/ZLECENIA/",
        "share/KolVarenta/F/PATH_DOK_INSP/PROGNOZY/",
        "tmp/ZILK_ZALACZNIKI/",
    };
    std::vector<std::string> want;
    for (const auto& rel : expected) want.push_back(d(rel));
    EXPECT_EQ(StandardFolders(), want);
    for (const auto& f : want) EXPECT_TRUE(std::filesystem::is_directory(file(f))) << f;

    // A file planted between the two calls shows that a second start keeps existing data as well
    // as the same paths.
    writeBytes(file(Path_DB) / "KNTRH_V002.DAT", "dane");
    const std::string before = Path_DATA;
    GetPaths(exe, env);
    EXPECT_EQ(Path_DATA, before);
    EXPECT_EQ(readBytes(file(Path_DB + "KNTRH_V002.DAT")), "dane");
}

TEST_F(GetPathsTest, FolderThatCannotBeCreatedIsNotReported) {
    // A file in the folder's place makes creation fail whatever rights the test runs with.
    // GetPaths must neither throw nor change the path it computed.
    writeBytes(dir / "share", "a file where the data root should be");
    EXPECT_NO_THROW(GetPaths(install("F"), env));
    EXPECT_EQ(Path_DATA, d("share/KolVarenta/F/"));
}

// No rights on the shared data root (here a file stands where the folder should be): the start
// stops with a message that names the folder and the way out, and nothing lands anywhere else.
TEST_F(GetPathsTest, DataFolderThatCannotBeCreatedStopsTheStartLogWithAClearMessage) {
    writeBytes(dir / "share", "a file where the data root should be");
    GetPaths(install("F"), env);
    // The failure is kept as text at this point; Logs_Init turns it into an exception.
    EXPECT_FALSE(DataFolderError.empty());
    try {
        Logs_Init();
        // Reached only if Logs_Init returns normally, which is itself the failure.
        ADD_FAILURE() << "Logs_Init wrote a start log without a data folder";
    } catch (const IoError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("Nie można utworzyć folderu danych programu " + d("share/KolVarenta/F/")),
                  std::string::npos)
            << what;
        EXPECT_NE(what.find("\"APPDATAPATH\""), std::string::npos) << what;
    }
    // Searches the whole temporary tree, so a log or brand folder created in some fallback place
    // would be found too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        EXPECT_NE(entry.path().filename(), "Start.LOG") << entry.path();
        EXPECT_NE(entry.path().filename(), "KolVarenta") << entry.path();
    }
    // Once the folder can be made, the same start goes through.
    std::filesystem::remove(dir / "share");
    // A new call clears the recorded error once the folder can be created, so an earlier failure
    // does not stick.
    GetPaths(install("F"), env);
    EXPECT_EQ(DataFolderError, "");
    EXPECT_NO_THROW(Logs_Init());
}

TEST_F(GetPathsTest, UnknownDataRootLeavesTheDataFolderEmpty) {
    env.dataRoot.clear();
    GetPaths(install("F"), env);
    EXPECT_EQ(Path_DATA, "");
    EXPECT_EQ(Path_LOG, "");
    // With no data root, the folders that depend on it are left out of the list and are not turned
    // into relative paths. Only the two temporary folders remain, and the start log has nowhere to
    // go.
    EXPECT_EQ(StandardFolders(), (std::vector<std::string>{d("tmp/"), d("tmp/ZILK_ZALACZNIKI/")}));
    EXPECT_THROW(Logs_Init(), IoError);
}

#ifndef _WIN32
// The Linux data root; the Windows one is the "Common AppData" folder.
TEST(PathEnvironment, DataRootFollowsXdgDataHome) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", "/srv/dane", 1);
    EXPECT_EQ(PathEnvironment::system().dataRoot, "/srv/dane");
    // A relative value is ignored, with the same fallback below the home folder as when the
    // variable is unset.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    const char* home = std::getenv("HOME");
    if (home && *home) {
        EXPECT_EQ(PathEnvironment::system().dataRoot, std::filesystem::path(home) / ".local/share");
    }
    unsetenv("XDG_DATA_HOME");
    if (home && *home) {
        EXPECT_EQ(PathEnvironment::system().dataRoot, std::filesystem::path(home) / ".local/share");
    }
    // EXPECT checks do not leave the test, so this restore is reached even after a failure. If the
    // variable was not set at first, it simply stays unset.
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
    EXPECT_FALSE(PathEnvironment::system().tempRoot.empty());
}
#endif

TEST_F(GetPathsTest, TempNamesOfEveryKind) {
    GetPaths(install("F"), env);
    const std::string base = d("tmp/");
    // Kind 1 is the folder alone, 2 the file name and 3 both together; 4 and 5 repeat 2 and 3
    // without the extension. Values outside 1 to 5, here 0 and 6, give an empty string.
    EXPECT_EQ(Get_Temp("PDF", 1), base);
    const std::string hex = "[0-9A-F]{32}";
    EXPECT_TRUE(std::regex_match(Get_Temp("PDF", 2), std::regex("Zilk_PDF_" + hex + "\\.TMP")));
    EXPECT_TRUE(
        std::regex_match(Get_Temp("PDF", 3), std::regex(regexQuoted(base) + "Zilk_PDF_" + hex + "\\.TMP")));
    EXPECT_TRUE(std::regex_match(Get_Temp("PDF", 4), std::regex("Zilk_PDF_" + hex)));
    EXPECT_TRUE(std::regex_match(Get_Temp("PDF", 5), std::regex(regexQuoted(base) + "Zilk_PDF_" + hex)));
    EXPECT_EQ(Get_Temp("PDF", 0), "");
    EXPECT_EQ(Get_Temp("PDF", 6), "");
    // The hexadecimal part differs between calls, so two requests with the same prefix do not
    // share a name.
    EXPECT_NE(Get_Temp("PDF", 3), Get_Temp("PDF", 3));
}

TEST_F(GetPathsTest, StoreKeys) {
    GetPaths(install("F"), env);
    EXPECT_EQ(GetAppStoreKeyForm(), "Software/Zilk/KV_DSB");
    EXPECT_EQ(GetGridViewStoreKeyForm("TfDizevirezMain", ""), "Software/Zilk/KV_DSB/TfDizevirezMain");
    // The suffix is joined straight to the form's name, with no separator between them.
    EXPECT_EQ(GetGridViewStoreKeyForm("TfwParam", "_2"), "Software/Zilk/KV_DSB/TfwParam_2");
    EXPECT_EQ(GetViewsStoreKey("TfDizevirezMain", "", "cxGrid1"),
              "Software/Zilk/KV_DSB/TfDizevirezMain/cxGrid1/Views");
    // The grid name brings its own slash, and the doubled slash stays in the key. Tidying it would
    // change the key that the views are stored under.
    EXPECT_EQ(GetViewsStoreKey("TfDizevirezMain", "", "/Bars"),
              "Software/Zilk/KV_DSB/TfDizevirezMain//Bars/Views");
    EXPECT_EQ(GetGridViewStoreKeyDefault(), "Software/Zilk/KV_DSB/Default");
}

TEST_F(GetPathsTest, DefaultValuesGoToTheUserStore) {
    GetPaths(install("F"), env);
    Do_Set_Default_Ext("OstatniProducent", "Kowalski Łukasz");
    Do_Set_Default_Ext("OstatniProducent", "Nowak Żaneta");
    // Opens the store by its file name, independently of OpenUserStore, to confirm the location
    // and the full key. The second value must have replaced the first.
    QSettings check(QString::fromStdString(utf8FromPath(dir / "store.conf")), QSettings::IniFormat);
    EXPECT_EQ(check.value("Software/Zilk/KV_DSB/Default/OstatniProducent").toString().toStdString(),
              "Nowak Żaneta");
    EXPECT_EQ(
        OpenUserStore()->value("Software/Zilk/KV_DSB/Default/OstatniProducent").toString().toStdString(),
        "Nowak Żaneta");
}

TEST_F(GetPathsTest, StartLogReplacesTheOldLogs) {
    GetPaths(install("F"), env);
    writeBytes(file(Path_DATA + "Log_Start.TXT"), "old");
    writeBytes(file(Path_LOG + "Log_Start.TXT"), "old");
    writeBytes(file(Path_LOG + "Start.LOG"), "previous run\r\nmore\r\n");
    // Deletes the old log from both the data and the LOG folder, and starts Start.LOG afresh
    // instead of appending to it.
    Logs_Init();
    EXPECT_FALSE(std::filesystem::exists(file(Path_DATA + "Log_Start.TXT")));
    EXPECT_FALSE(std::filesystem::exists(file(Path_LOG + "Log_Start.TXT")));
    EXPECT_EQ(readBytes(file(Path_LOG + "Start.LOG")), "Start\r\n");
}

TEST_F(GetPathsTest, StartLogThatCannotBeWrittenRaises) {
    GetPaths(install("F"), env);
    // A folder of the same name cannot be opened for writing, so the failure comes from the file
    // itself although the data folder is fine.
    std::filesystem::create_directories(file(Path_LOG + "Start.LOG"));  // a folder in the way
    EXPECT_THROW(Logs_Init(), IoError);
}

TEST(Version, FullVersionIsTheBuildsFourNumbers) {
    EXPECT_EQ(Get_MAIN_Version_Full(), KV_EXPECTED_VERSION);
    const std::string v = Get_MAIN_Version_Full();
    // Three dots separate the four numbers.
    EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 3);
}

}  // namespace
}  // namespace kv
