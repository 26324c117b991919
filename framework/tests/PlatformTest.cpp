// The platform side of the folders and the user store, written to run on Linux and, under Wine,
// on Windows alike.
#include <gtest/gtest.h>

#include <QSettings>
#include <algorithm>
#include <fstream>
#include <random>

#include "framework/core/AppPaths.h"
#include "framework/core/IniFile.h"
#include "framework/core/Platform.h"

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
        std::string base = platform::toUtf8(m_path);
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
        EXPECT_TRUE(std::filesystem::is_directory(platform::fromUtf8(f))) << f;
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
    // UTF-8 texts with Polish letters name the same file both ways.
    const std::string name = "Zwierzęta żółw";
    EXPECT_EQ(platform::toUtf8(platform::fromUtf8(name)), name);
}

#ifdef _WIN32
TEST(Platform, DataRootIsCommonAppData) {
    const char* programData = std::getenv("ProgramData");
    ASSERT_NE(programData, nullptr);
    EXPECT_EQ(platform::sharedDataRoot(), std::filesystem::path(programData));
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
#endif

}  // namespace
}  // namespace kv
