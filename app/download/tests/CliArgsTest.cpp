// The command line's own decisions: which argument lists are refused, and where the
// password comes from.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ConsoleView.h"
#include "DownloadArgs.h"
#include "Password.h"

namespace kv::cli {
namespace {

// One argument list the parser must refuse: `what` becomes the test's name and `messagePart` has
// to occur in the error text, so a refusal with an unrelated message fails as well.
struct WrongArgs {
    const char* what;
    std::vector<std::string> args;
    const char* messagePart;
};

class DownloadArgsRefused : public ::testing::TestWithParam<WrongArgs> {};

TEST_P(DownloadArgsRefused, WithAMessage) {
    std::string error;
    EXPECT_FALSE(parseDownloadArgs(GetParam().args, error).has_value());
    EXPECT_NE(error.find(GetParam().messagePart), std::string::npos) << error;
}

// From the fourth case on, each list names both a login and a producer, so it is the extra option
// that gets it refused. 2023-02-30 has the right shape but is no day of the calendar, which shows
// that the form alone is not enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadArgsRefused,
    ::testing::Values(
        WrongArgs{"no login", {"--producer", "1"}, "--login"},
        WrongArgs{"no producer", {"--login", "a"}, "--producer"},
        WrongArgs{"value missing", {"--login", "a", "--producer"}, "--producer"},
        WrongArgs{"password on the command line",
                  {"--login", "a", "--producer", "1", "--password", "x"},
                  "--password-file"},
        WrongArgs{"two password sources",
                  {"--login", "a", "--producer", "1", "--password-file", "f", "--password-env", "E"},
                  "wykluczają"},
        WrongArgs{
            "date not iso", {"--login", "a", "--producer", "1", "--state-date", "15.05.2023"}, "15.05.2023"},
        WrongArgs{"impossible date",
                  {"--login", "a", "--producer", "1", "--welfare-date", "2023-02-30"},
                  "2023-02-30"},
        WrongArgs{"date with time",
                  {"--login", "a", "--producer", "1", "--state-date", "2023-05-15T10:00"},
                  "2023-05-15T10:00"},
        WrongArgs{"unknown option", {"--login", "a", "--producer", "1", "--xls"}, "--xls"},
        WrongArgs{"switch with value", {"--login", "a", "--producer", "1", "--dairy=1"}, "--dairy"}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores in these names, so "no login"
        // becomes "no_login". Two cases must not end up with the same name after this. The cast
        // matters because isalnum is undefined for negative char values.
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// Mixes "--login=jan" with "--producer 123456789", and dates in both forms. --fattening is left
// out, so its flag must stay false while the switches beside it are set.
TEST(DownloadArgs, ReadsEveryOptionInBothSpellings) {
    std::string error;
    auto args = parseDownloadArgs(
        {"--login=jan", "--producer", "123456789", "--password-env", "PW", "--state-date", "2023-05-15",
         "--welfare-date=2023-05-01", "--suckler", "--dairy", "--name", "Jan Nowak", "--json", "out.json"},
        error);
    ASSERT_TRUE(args) << error;
    EXPECT_EQ(args->login, "jan");
    EXPECT_EQ(args->producer, "123456789");
    EXPECT_EQ(args->password.envName, "PW");
    EXPECT_EQ(formatDate(args->stateDate), "2023-05-15");
    EXPECT_EQ(formatDate(args->welfareDate), "2023-05-01");
    EXPECT_TRUE(args->suckler);
    EXPECT_FALSE(args->fattening);
    EXPECT_TRUE(args->dairy);
    EXPECT_EQ(args->name, "Jan Nowak");
    ASSERT_EQ(args->actions.size(), 1u);
    EXPECT_EQ(args->actions[0], (std::pair<std::string, std::string>{"--json", "out.json"}));
}

// An empty value counts as given: the parser refuses a missing --producer but lets "" through, and
// the download itself turns that down later.
TEST(DownloadArgs, DatesAndSwitchesDefaultToNotGiven) {
    std::string error;
    auto args = parseDownloadArgs({"--login", "", "--producer", ""}, error);
    ASSERT_TRUE(args) << error;
    EXPECT_TRUE(isNoDate(args->stateDate));
    EXPECT_TRUE(isNoDate(args->welfareDate));
    EXPECT_FALSE(args->suckler || args->fattening || args->dairy);
    EXPECT_TRUE(args->actions.empty());
}

// Environment variables belong to the whole process, so both are cleared before and after each
// test; otherwise a password set by one test, or by the user's shell, would decide the next one.
class PasswordSources : public ::testing::Test {
  protected:
    void SetUp() override {
        ::unsetenv("KV_DSB_PASSWORD");
        ::unsetenv("KV_TEST_PW");
        // Only the path is made here, with the process id in it so that test processes running
        // side by side do not share a file.
        m_file = std::filesystem::temp_directory_path() / ("kv_pw_" + std::to_string(::getpid()));
    }
    void TearDown() override {
        // Removing a file that was never written is no error, so tests without a password file
        // need no special case.
        std::filesystem::remove(m_file);
        ::unsetenv("KV_DSB_PASSWORD");
        ::unsetenv("KV_TEST_PW");
    }
    std::filesystem::path m_file;
};

TEST_F(PasswordSources, FileGivesItsFirstLineWithoutLineEnd) {
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // readPassword opens the file. Binary mode keeps "\r\n" as written; both characters must be
    // gone from the result.
    std::ofstream(m_file, std::ios::binary) << "p&=+%ąż\r\nsecond line\n";
    ::setenv("KV_DSB_PASSWORD", "from-env", 1);
    std::string error;
    EXPECT_EQ(readPassword({m_file.string(), ""}, error), "p&=+%ąż");
}

TEST_F(PasswordSources, NamedVariableBeforeTheDefaultOne) {
    ::setenv("KV_TEST_PW", "named", 1);
    ::setenv("KV_DSB_PASSWORD", "default", 1);
    std::string error;
    // The order of sources is file, named variable, KV_DSB_PASSWORD; the default counts only when
    // neither of the others is named.
    EXPECT_EQ(readPassword({"", "KV_TEST_PW"}, error), "named");
    EXPECT_EQ(readPassword({"", ""}, error), "default");
}

TEST_F(PasswordSources, MissingSourcesAreErrorsNotEmptyPasswords) {
    std::string error;
    // m_file itself is not created in this test, so a path below it cannot exist.
    EXPECT_FALSE(readPassword({(m_file / "missing").string(), ""}, error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    // Without clearing, text left from the first failure could satisfy the next check.
    error.clear();
    EXPECT_FALSE(readPassword({"", "KV_TEST_PW"}, error));
    EXPECT_NE(error.find("KV_TEST_PW"), std::string::npos);
}

// Plays one fixed series of calls on a view and returns every byte it wrote. The terminal flag is
// passed in, as a temporary file is no terminal itself. The inner block destroys the view before
// the file is read back.
std::string consoleOutput(bool terminal) {
    std::FILE* out = std::tmpfile();
    {
        ConsoleView view(out, terminal);
        view.herdPanel("Stado: 001");
        view.progressMaximum(ConsoleView::Bar::Herd, 24);
        view.progressStep(ConsoleView::Bar::Herd);
        view.progressStep(ConsoleView::Bar::Overall);
        view.status("Rozczytywanie danych: PL1");
        view.message("Błąd...", "Serwer zgłosił błąd: \tx", MessageIcon::Error);
        EXPECT_FALSE(view.question("Pytanie", "Czy kontynuować?")) << "nobody answers on the command line";
        // The question is recorded like a message, hence two.
        EXPECT_EQ(view.messages().size(), 2u);
        view.idleLayout();
    }
    std::rewind(out);
    std::string text;
    // An int keeps EOF apart from a byte of 0xFF.
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
    std::fclose(out);
    return text;
}

TEST(ConsoleView, MessagesAsTitleAndTextProgressOnlyOnATerminal) {
    EXPECT_EQ(consoleOutput(false), "Błąd...: Serwer zgłosił błąd: \tx\nPytanie: Czy kontynuować?\n");
    const std::string terminal = consoleOutput(true);
    // "\r\033[K" goes back to the start of the line and erases it. The count is 1 of 24 because
    // only the herd bar's step enters it, not the overall one.
    EXPECT_NE(terminal.find("\r\033[KStado: 001  Rozczytywanie danych: PL1  (1/24)"), std::string::npos);
    // The progress line is wiped before a message, so the message starts a clean line.
    EXPECT_NE(terminal.find("(1/24)\r\033[KBłąd...: Serwer"), std::string::npos) << terminal;
    // Nothing may follow the question: neither idleLayout nor the end of the view draws the
    // progress again.
    const std::string last = "Pytanie: Czy kontynuować?\n";
    EXPECT_EQ(terminal.substr(terminal.size() - last.size()), last);
}

TEST(ConsoleView, HerdProgressStopsAtItsMaximum) {
    std::FILE* out = std::tmpfile();
    {
        ConsoleView view(out, true);
        view.progressMaximum(ConsoleView::Bar::Herd, 2);
        // Four steps against a maximum of 2 reach (2/2) and stay there.
        for (int i = 0; i < 4; ++i) view.progressStep(ConsoleView::Bar::Herd);
    }
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
    std::fclose(out);
    EXPECT_NE(text.find("(2/2)"), std::string::npos) << text;
    EXPECT_EQ(text.find("(3/2)"), std::string::npos) << text;
}

}  // namespace
}  // namespace kv::cli
