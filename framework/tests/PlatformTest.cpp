// The platform side of the folders and the user store, written to run on Linux and, under Wine,
// on Windows alike.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#include <io.h>
#endif

#include <QSettings>
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <random>

#include "framework/core/AppPaths.h"
#include "framework/core/IniFile.h"
#include "framework/core/OwnerOnly.h"
#include "framework/core/Platform.h"
#include "framework/core/Utf8Path.h"
#include "framework/tests/WinFileRights.h"

namespace kv {
namespace {

constexpr char kSep = platform::kSeparator;
constexpr char kForeign = kSep == '/' ? '\\' : '/';

class Scratch {
  public:
    Scratch() {
        std::random_device rd;
        m_path = std::filesystem::temp_directory_path() /
                 ("kv-platform-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_path);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }
    // "a/b/" below the scratch folder in the program's own notation.
    std::string folder(std::string rel) const {
        std::replace(rel.begin(), rel.end(), '/', kSep);
        std::string base = utf8FromPath(m_path);
        if (base.back() != kSep) base.push_back(kSep);
        return base + rel;
    }

  private:
    std::filesystem::path m_path;
};

class PlatformPaths : public ::testing::Test {
  protected:
    void SetUp() override {
        env.dataRoot = dir.path() / "share";
        env.tempRoot = dir.path() / "tmp";
        std::filesystem::create_directories(env.tempRoot);
        std::filesystem::create_directories(dir.path() / "apps" / "Program");
        exe = dir.path() / "apps" / "Program" / "KV_DSB.exe";
        std::ofstream(exe) << "";
        SetUserStoreFile(dir.path() / "store.ini");
    }
    void TearDown() override { SetUserStoreFile({}); }

    Scratch dir;
    PathEnvironment env;
    std::filesystem::path exe;
};

TEST_F(PlatformPaths, EveryFolderEndsWithThePlatformSeparatorAndHasNoOther) {
    GetPaths(exe, env);
    EXPECT_EQ(Path_DATA, dir.folder("share/KolVarenta/Program/"));
    EXPECT_EQ(Path_LOG, dir.folder("share/KolVarenta/Program/LOG/"));
    EXPECT_EQ(Path_TEMP, dir.folder("tmp/"));
    for (const std::string& f : StandardFolders()) {
        if (f.ends_with("SWAP_BLOB") || f.ends_with("ErrorLog")) continue;  // named without one
        EXPECT_EQ(f.back(), kSep) << f;
        EXPECT_EQ(f.find(kForeign), std::string::npos) << f;
        EXPECT_TRUE(std::filesystem::is_directory(pathFromUtf8(f))) << f;
    }
}

// A MAIN.INI written on the other platform of the family names folders with its separator.
TEST_F(PlatformPaths, MainIniFoldersWithTheOtherSeparatorAreTakenAsTheirOwn) {
    IniFile(dir.path() / "apps" / "Program" / "MAIN.INI")
        .writeString("PARAM", "DIRECTORY", std::string("Firma") + kForeign + "Dane");
    GetPaths(exe, env);
    EXPECT_EQ(Path_DATA, dir.folder("share/Firma/Dane/Program/"));
    IniFile(dir.path() / "apps" / "Program" / "MAIN.INI")
        .writeString("PARAM", "APPDATAPATH", std::string("dane") + kForeign + "tutaj");
    GetPaths(exe, env);
    EXPECT_EQ(Path_DATA, dir.folder("apps/Program/dane/tutaj/"));
}

TEST(Platform, ExecutableAndSystemFolders) {
    EXPECT_TRUE(std::filesystem::exists(platform::executablePath())) << platform::executablePath();
    EXPECT_FALSE(platform::systemTempFolder().empty());
    EXPECT_FALSE(platform::sharedDataRoot().empty());
}

// The program's UTF-8 names are the names the file system keeps: a file made from the text is
// listed under the same text, and on Windows its name holds the letters, not the UTF-8 bytes.
TEST(Platform, PolishFileNamesNameTheSameFileBothWays) {
    Scratch dir;
    const std::string name = "Rozczytane zwierzęta żółw.fr3";
    std::ofstream(pathFromUtf8(dir.folder(name))) << "szablon";
    std::vector<std::string> listed;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        listed.push_back(utf8FromPath(entry.path().filename()));
    EXPECT_EQ(listed, std::vector<std::string>{name});
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / pathFromUtf8(name)));
    EXPECT_EQ(utf8FromPath(pathFromUtf8(name)), name);
#ifdef _WIN32
    EXPECT_EQ(pathFromUtf8(name).wstring(), L"Rozczytane zwierz\u0119ta \u017c\u00f3\u0142w.fr3");
#endif
}

#ifdef _WIN32
TEST(Platform, DataRootIsCommonAppData) {
    const char* programData = std::getenv("ProgramData");
    ASSERT_NE(programData, nullptr);
    EXPECT_EQ(platform::sharedDataRoot(), std::filesystem::path(programData));
}

// A console handed over to the program (by a batch file, "start /wait") takes UTF-8 while the
// program writes to it, and gets its own code page back afterwards.
TEST(Platform, ConsoleHandedOverTakesUtf8AndGetsItsCodePageBack) {
    // A console of its own, unless the test already runs on one. Wine without a console host
    // (the Windows tests' Xvfb) makes none.
    const bool own = AllocConsole();
    if (!own && GetConsoleOutputCP() == 0) GTEST_SKIP() << "no console to be had, error " << GetLastError();
    const UINT original = GetConsoleOutputCP();
    ASSERT_TRUE(SetConsoleOutputCP(852)) << GetLastError();
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console, INVALID_HANDLE_VALUE);
    const HANDLE before = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, console);
    platform::useParentConsole();
    const UINT during = GetConsoleOutputCP();
    platform::restoreConsoleCodePages();
    const UINT after = GetConsoleOutputCP();
    SetStdHandle(STD_OUTPUT_HANDLE, before);
    CloseHandle(console);
    if (own)
        FreeConsole();
    else
        SetConsoleOutputCP(original);
    EXPECT_EQ(during, static_cast<UINT>(CP_UTF8));
    EXPECT_EQ(after, 852u);
}

// Window placement and the defaults live in HKEY_CURRENT_USER\Software\Zilk\KV_DSB.
TEST(Platform, UserStoreIsTheCurrentUserRegistryKeyOfTheProgram) {
    SetUserStoreFile({});
    AppAlias = "KV_DSB";
    RegistryBrand = "Zilk";
    Do_Set_Default_Ext("KvPlatformTest", "wartość");
    QSettings key(QStringLiteral("HKEY_CURRENT_USER\\Software\\Zilk\\KV_DSB\\Default"),
                  QSettings::NativeFormat);
    EXPECT_EQ(key.value(QStringLiteral("KvPlatformTest")).toString(), QStringLiteral("wartość"));
    key.remove(QStringLiteral("KvPlatformTest"));
}

// The producer list holds passwords: its file lets the user and the system account at it and
// nobody else, whatever the folder (ProgramData lets every user read) would hand down.
TEST(Platform, OwnerOnlyFileAllowsTheUserAndTheSystemAlone) {
    Scratch dir;
    const std::filesystem::path file = dir.path() / "KNTRH_V002.DAT.123456";
    const int fd = platform::createOwnerOnlyFile(file);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::_write(fd, "abc", 3), 3);
    EXPECT_EQ(::_close(fd), 0);
    const test::FileRights rights = test::fileRights(file);
    ASSERT_TRUE(rights.read);
    // Wine keeps the entries of the list but not its "protected" mark.
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) {
        EXPECT_FALSE(rights.inheritsRights);
    }
    EXPECT_FALSE(rights.anyDenied);
    EXPECT_EQ(rights.allowed, test::userAndSystem());
    // A file made the usual way beside it takes what the folder hands down.
    std::ofstream(dir.path() / "usual.txt") << "x";
    EXPECT_TRUE(test::fileRights(dir.path() / "usual.txt").inheritsRights);
    // It never replaces a file that is there.
    EXPECT_EQ(platform::createOwnerOnlyFile(file), -1);
    EXPECT_EQ(errno, EEXIST);
}
#endif

}  // namespace
}  // namespace kv
