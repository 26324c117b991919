// The test-account switch: the account from COMMON.INI replaces an empty login only while the
// switch is on, and with the switch off its section is never read.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/download/LoginSettings.h"
#include "framework/core/AppPaths.h"
#include "framework/core/Crypt.h"
#include "framework/core/IniFile.h"

namespace kv::download {
namespace {

// Each test works in a data folder of its own: SetUp points the global Path_DATA at a temporary
// folder named after the process id and writes the INI values after that, and TearDown puts the
// old path back before deleting the folder. SetUp leaves the switch unwritten, so a test either
// calls switchOn or runs with the key absent.
class TestAccountSwitch : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() / ("kv_login_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        m_savedData = Path_DATA;
        Path_DATA = m_dir.string() + "/";
        // The key is stored before the password is encrypted with CryptKey() below, so that the
        // account is later read back under the same key.
        IniFile(ProgramIni()).writeString("KNTRH", "CryptKey", "Ab3dE6");
        IniFile common(CommonIniPath());
        common.writeString("ZILK_TEST", "Login", "serwis");
        common.writeString("ZILK_TEST", "Password", Crypt("Hasło&1", 'E', CryptKey()));
        common.writeString("ZILK_TEST", "Producent", "987654321");
    }
    void TearDown() override {
        Path_DATA = m_savedData;
        std::filesystem::remove_all(m_dir);
    }
    void switchOn(bool on) { IniFile(CommonIniPath()).writeBool("PARAM", "ZILK_Login", on); }

    std::filesystem::path m_dir;
    std::string m_savedData;
};

TEST_F(TestAccountSwitch, OnAndLoginEmptyGivesTheUnscrambledTestAccount) {
    switchOn(true);
    const TestAccount account = readTestAccount();
    ASSERT_TRUE(account.enabled);
    // A password and a producer are typed too, which shows that the empty login alone makes the
    // account replace all three fields.
    const Credentials c = Set_Login("", "typed", "111111111", account);
    EXPECT_EQ(c.login, "serwis");
    EXPECT_EQ(c.password, "Hasło&1");
    EXPECT_EQ(c.producer, "987654321");
}

TEST_F(TestAccountSwitch, OnButLoginTypedKeepsTheFields) {
    switchOn(true);
    const Credentials c = Set_Login("jan", "typed", "111111111", readTestAccount());
    EXPECT_EQ(c.login, "jan");
    EXPECT_EQ(c.password, "typed");
    EXPECT_EQ(c.producer, "111111111");
}

TEST_F(TestAccountSwitch, OffSendsAnEmptyLoginAsEmptyAndNeverReadsTheAccount) {
    // The first pass runs with no switch in the file, the second with it written as off. The order
    // matters, because once written the key stays for the rest of the test.
    for (bool written : {false, true}) {
        if (written) switchOn(false);
        const TestAccount account = readTestAccount();
        EXPECT_FALSE(account.enabled);
        EXPECT_TRUE(account.credentials.login.empty());
        EXPECT_TRUE(account.credentials.password.empty());
        const Credentials c = Set_Login("", "typed", "111111111", account);
        EXPECT_EQ(c.login, "");
        EXPECT_EQ(c.password, "typed");
        EXPECT_EQ(c.producer, "111111111");
    }
}

}  // namespace
}  // namespace kv::download
