// The command line's own decisions: which argument lists are refused, and where the
// password comes from.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/cli/ConsoleView.h"
#include "app/cli/DownloadArgs.h"
#include "app/cli/Password.h"
#include "app/cli/TerminalText.h"
#include "dialogs/core/KntrhCli.h"
#include "dialogs/core/KntrhList.h"
#include "standin/testsupport/RecordingUi.h"

#ifdef _WIN32
// The C runtime of Windows sets variables with _putenv_s; an empty value removes one.
static int setenv(const char* name, const char* value, int) {
    // The third argument is ignored: _putenv_s replaces an existing value, which is what the 1
    // passed by the tests asks for.
    return ::_putenv_s(name, value);
}
static int unsetenv(const char* name) {
    return ::_putenv_s(name, "");
}
#endif

namespace kv::cli {
namespace {

struct WrongArgs {
    // Free text for the reader; the name generator below turns it into a valid test name.
    const char* what;
    std::vector<std::string> args;
    // Only a part of the message, mostly the option or the value it complains of, so the rest of
    // the wording may change without touching the cases.
    const char* messagePart;
};

class DownloadArgsRefused : public ::testing::TestWithParam<WrongArgs> {};

TEST_P(DownloadArgsRefused, WithAMessage) {
    std::string error;
    EXPECT_FALSE(parseDownloadArgs(GetParam().args, error).has_value());
    EXPECT_NE(error.find(GetParam().messagePart), std::string::npos) << error;
}

// Apart from the cases about a missing option or value, each list has a login and a producer, so
// the refusal can come only from the point under test. 2023-02-30 has the right form but is no day
// of the calendar, and a switch such as --dairy takes no value at all.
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
    [](const auto& test) {
        std::string name = test.param.what;
        // GoogleTest takes only letters, digits and underscores, so "date not iso" becomes
        // "date_not_iso". Two descriptions that differ only in other characters would end up with
        // the same name, which it refuses. The cast is needed because isalnum is undefined for
        // negative values.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// One date is given with a space and the other with "=", and they differ, so swapped fields would
// show.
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
    EXPECT_TRUE(args->switches.dobrKrowMamek);
    // The one switch that was not given. Checking it between the other two catches an option that
    // sets the wrong field.
    EXPECT_FALSE(args->switches.dobrOpasow);
    EXPECT_TRUE(args->switches.dobrKrow);
    EXPECT_EQ(args->name, "Jan Nowak");
    // An action is kept as the pair of its option and value. --name has a field of its own and
    // does not count as one.
    ASSERT_EQ(args->actions.size(), 1u);
    EXPECT_EQ(args->actions[0], (std::pair<std::string, std::string>{"--json", "out.json"}));
}

TEST(DownloadArgs, DatesAndSwitchesDefaultToNotGiven) {
    std::string error;
    // An empty value is still a given value: this list is accepted, while `--producer` with
    // nothing after it is refused above.
    auto args = parseDownloadArgs({"--login", "", "--producer", ""}, error);
    ASSERT_TRUE(args) << error;
    EXPECT_TRUE(isNoDate(args->stateDate));
    EXPECT_TRUE(isNoDate(args->welfareDate));
    EXPECT_EQ(args->switches, core::PracticeSwitches{});
    EXPECT_TRUE(args->actions.empty());
}

class PasswordSources : public ::testing::Test {
  protected:
    // Both variables are cleared before and after each test, so neither the developer's
    // environment nor an earlier test can supply a password.
    void SetUp() override {
        ::unsetenv("KV_DSB_PASSWORD");
        ::unsetenv("KV_TEST_PW");
        // Only the path is set; each test that needs the file writes it.
        m_file = std::filesystem::temp_directory_path() / ("kv_pw_" + std::to_string(::getpid()));
    }
    void TearDown() override {
        std::filesystem::remove(m_file);
        ::unsetenv("KV_DSB_PASSWORD");
        ::unsetenv("KV_TEST_PW");
    }
    std::filesystem::path m_file;
};

TEST_F(PasswordSources, FileGivesItsFirstLineWithoutLineEnd) {
    // The variable set next holds another password, so the test also shows that a named file wins
    // over it. The special characters must come back as they are, and of "\r\n" nothing may
    // remain.
    std::ofstream(m_file, std::ios::binary) << "p&=+%ąż\r\nsecond line\n";
    ::setenv("KV_DSB_PASSWORD", "from-env", 1);
    std::string error;
    EXPECT_EQ(readPassword({m_file.string(), ""}, error), "p&=+%ąż");
}

// Writes the byte order mark and then each 16-bit unit as two bytes. Ź is U+0179, so it becomes 79
// 01 in little-endian order and 01 79 in big-endian order.
std::string utf16(std::u16string_view text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

// The password file as editors save it; the line end goes, whatever the encoding.
TEST_F(PasswordSources, FileInAnyEncodingGivesThePasswordInUtf8) {
    const struct {
        const char* name;
        // A std::string and not a char pointer, since UTF-16 text contains zero bytes (o is 6F 00)
        // at which a C string would end.
        std::string bytes;
        const char* password;
    } cases[] = {
        {"UTF-8", "Źdźbło-ąę1\n", "Źdźbło-ąę1"},
        {"UTF-8 with BOM", "\xEF\xBB\xBFŹdźbło-ąę1\r\n", "Źdźbło-ąę1"},
        {"UTF-16 LE", utf16(u"Źdźbło-ąę1\r\ndruga", false), "Źdźbło-ąę1"},
        {"UTF-16 BE", utf16(u"Źdźbło-ąę1", true), "Źdźbło-ąę1"},
        {"Windows-1250", "\x8F\x64\x9F\x62\xB3o-\xB9\xEA\x31\r\n", "Źdźbło-ąę1"},
        {"ASCII", "haslo\"1\"\n", "haslo\"1\""},
    };
    // The Windows-1250 bytes carry no mark and are not valid UTF-8. Their plain letters d, b and 1
    // are written as escapes too, because after \x8F, \x9F or \xEA a hex digit would be taken into
    // the escape before it.
    for (const auto& c : cases) {
        // Each case replaces the content of the one before, and the temporary stream is closed
        // before readPassword opens the file.
        std::ofstream(m_file, std::ios::binary | std::ios::trunc) << c.bytes;
        std::string error;
        EXPECT_EQ(readPassword({m_file.string(), ""}, error), std::optional<std::string>(c.password))
            << c.name << ": " << error;
    }
}

TEST_F(PasswordSources, NamedVariableBeforeTheDefaultOne) {
    ::setenv("KV_TEST_PW", "named", 1);
    ::setenv("KV_DSB_PASSWORD", "default", 1);
    std::string error;
    // Both variables are set here, so the order of preference decides. With neither a file nor a
    // name given, KV_DSB_PASSWORD is used.
    EXPECT_EQ(readPassword({"", "KV_TEST_PW"}, error), "named");
    EXPECT_EQ(readPassword({"", ""}, error), "default");
}

TEST_F(PasswordSources, MissingSourcesAreErrorsNotEmptyPasswords) {
    std::string error;
    EXPECT_FALSE(readPassword({(m_file / "missing").string(), ""}, error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    // Cleared so that the next check cannot pass on the text of the first refusal.
    error.clear();
    EXPECT_FALSE(readPassword({"", "KV_TEST_PW"}, error));
    EXPECT_NE(error.find("KV_TEST_PW"), std::string::npos);
}

TEST_F(PasswordSources, FileOfMoreThanAFewKilobytesIsRefused) {
    std::string error;
    // A password file of exactly the limit is read; one byte more is refused without reading on.
    std::ofstream(m_file, std::ios::binary) << "haslo\n" << std::string(PasswordFileMax - 6, 'x');
    // "haslo\n" is 6 bytes and the filling PasswordFileMax - 6, so with the limit of 4096 the
    // filling is 4090 and the file is exactly as long as allowed.
    EXPECT_EQ(readPassword({m_file.string(), ""}, error), "haslo");
    // Appends a single byte, which makes 4097. The first line is unchanged, so the refusal comes
    // from the size alone.
    std::ofstream(m_file, std::ios::binary | std::ios::app) << "x";
    EXPECT_FALSE(readPassword({m_file.string(), ""}, error));
    EXPECT_EQ(error, "Plik z hasłem jest za długi (więcej niż 4096 bajtów): " + m_file.string());
    // Endless input and a folder are refused without reading.
#ifndef _WIN32
    EXPECT_FALSE(readPassword({"/dev/zero", ""}, error));
    EXPECT_EQ(error, "Plik /dev/zero nie jest zwykłym plikiem");
#endif
    EXPECT_FALSE(readPassword({m_file.parent_path().string(), ""}, error));
    EXPECT_EQ(error, "Plik " + m_file.parent_path().string() + " nie jest zwykłym plikiem");
}

TEST(TerminalText, ControlCharactersAreShownEscaped) {
    const struct {
        const char* text;
        const char* shown;
        // What comes out when the second argument is true: tab and line feed stay, and the other
        // control characters are still escaped. A carriage return is among those, as it would let
        // later text overwrite the start of the line.
        const char* shownKeepingLayout;
    } cases[] = {
        {"PL123 Łąka", "PL123 Łąka", "PL123 Łąka"},
        {"\x1b]0;tytuł\x07\x1b[2J", "\\x1b]0;tytuł\\x07\\x1b[2J", "\\x1b]0;tytuł\\x07\\x1b[2J"},
        {"ok\rFAŁSZ", "ok\\rFAŁSZ", "ok\\rFAŁSZ"},
        {"a\tb\nc", "a\\tb\\nc", "a\tb\nc"},
        {"\x7f\x08", "\\x7f\\x08", "\\x7f\\x08"},
        // C1 controls in UTF-8 (CSI is U+009B) and raw bytes that are no UTF-8.
        {"\xc2\x9b"
         "31m",
         "\\u009b31m", "\\u009b31m"},
        {"\x9b"
         "31m\xff\xc3",
         "\\x9b31m\\xff\\xc3", "\\x9b31m\\xff\\xc3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terminalText(c.text), c.shown) << c.text;
        EXPECT_EQ(terminalText(c.text, true), c.shownKeepingLayout) << c.text;
    }
    // The length is given because a plain C string would end at the zero byte.
    EXPECT_EQ(terminalText(std::string_view("a\0b", 3)), "a\\x00b");
}

// What the registry says reaches a terminal escaped, a file unchanged; the JSON result keeps
// the message as it came.
TEST(ConsoleView, RegistryTextsAreEscapedOnlyOnATerminal) {
    const std::string hostile = "Awaria\x1b[2J\x1b]0;x\x07\r";
    for (const bool terminal : {false, true}) {
        std::FILE* out = std::tmpfile();
        std::vector<download::RecordedMessage> kept;
        {
            // The view lives in a block of its own, so whatever it writes when it is destroyed is
            // in the file before the text is read back. Its messages are copied out first.
            ConsoleView view(out, terminal);
            view.status("Pobier. dod. inform.: PL\x1b[1A");
            view.message("Błąd...", "Serwer zwrócił komunikat: " + hostile, MessageIcon::Error);
            kept = view.messages();
        }
        std::rewind(out);
        std::string text;
        // `c` is an int so that EOF stays distinct from a byte of value 0xFF.
        for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
        std::fclose(out);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].text, "Serwer zwrócił komunikat: " + hostile);
        if (terminal) {
            EXPECT_NE(text.find("Błąd...: Serwer zwrócił komunikat: Awaria\\x1b[2J\\x1b]0;x\\x07\\r\n"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("PL\\x1b[1A"), std::string::npos) << text;
            // The only escape sequences left are the view's own "\r\033[K".
            std::string rest = text;
            // Takes out the view's own four bytes wherever they occur. An escape or carriage
            // return that is left could only have come from the registry's text.
            for (std::size_t at; (at = rest.find("\r\033[K")) != std::string::npos;) rest.erase(at, 4);
            EXPECT_EQ(rest.find('\033'), std::string::npos) << rest;
            EXPECT_EQ(rest.find('\r'), std::string::npos) << rest;
        } else {
            // The whole output is compared: without a terminal the status line is not written at
            // all, only the message.
            EXPECT_EQ(text, "Błąd...: Serwer zwrócił komunikat: " + hostile + "\n");
        }
    }
}

// `KV_DSB producers` on a terminal shows a name with control characters escaped, and each
// entry stays on its own line.
TEST(ProducersListing, NamesGoThroughTheTerminalFilter) {
    kv::test::RecordingUi ui;
    const auto folder = std::filesystem::temp_directory_path() / ("kv_pl_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    dialogs::KntrhList list(folder, "abcdef");
    // The line feed in the name would start a false row, and the carriage return in the login
    // would overwrite the current one.
    list.add({"Ferma\x1b[2J\nFAŁSZ", "log\rin", "h", "012345678", {}}, ui);
    std::ostringstream raw, shown;
    dialogs::printProducers(list, raw, ui);
    // The filter is applied to each field and not to the finished line, so the tabs and line ends
    // of the table itself stay as they are.
    dialogs::printProducers(list, shown, ui, [](std::string_view t) { return terminalText(t); });
    std::filesystem::remove_all(folder);
    EXPECT_EQ(raw.str(), "ID\tNazwa\tLogin\tNr producenta\n1\tFerma\x1b[2J\nFAŁSZ\tlog\rin\t012345678\n");
    EXPECT_EQ(shown.str(),
              "ID\tNazwa\tLogin\tNr producenta\n1\tFerma\\x1b[2J\\nFAŁSZ\tlog\\rin\t012345678\n");
}

// Plays one fixed sequence of calls to a view and returns everything it wrote, so both modes can
// be compared on the same events. The checks inside run for each mode.
std::string consoleOutput(bool terminal) {
    std::FILE* out = std::tmpfile();
    {
        ConsoleView view(out, terminal);
        view.commandStarted(ConsoleView::Command::Download);
        view.herdStarted("001");
        view.herdListed(1, "001", 24);
        view.herdStepDone();
        view.stepDone();
        view.status("Rozczytywanie danych: PL1");
        view.message("Błąd...", "Serwer zgłosił błąd: \tx", MessageIcon::Error);
        EXPECT_FALSE(view.question("Pytanie", "Czy kontynuować?")) << "nobody answers on the command line";
        // The unanswered question is recorded like a message, so one message and one question make
        // two.
        EXPECT_EQ(view.messages().size(), 2u);
        view.commandFinished(ConsoleView::Command::Download);
    }
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
    std::fclose(out);
    return text;
}

TEST(ConsoleView, MessagesAsTitleAndTextProgressOnlyOnATerminal) {
    // The whole text is compared, so progress, status or escape sequences in a redirected output
    // would fail here. The tab also stays a tab.
    EXPECT_EQ(consoleOutput(false), "Błąd...: Serwer zgłosił błąd: \tx\nPytanie: Czy kontynuować?\n");
    const std::string terminal = consoleOutput(true);
    // 24 animals were listed and one step was done, hence (1/24); the herd and the last status
    // share the line.
    EXPECT_NE(terminal.find("\r\033[KStado: 001  Rozczytywanie danych: PL1  (1/24)"), std::string::npos);
    // The progress line is wiped before a message, so the message starts a clean line.
    EXPECT_NE(terminal.find("(1/24)\r\033[KBłąd...: Serwer"), std::string::npos) << terminal;
    const std::string last = "Pytanie: Czy kontynuować?\n";
    // The question is the last thing written, so finishing the command leaves no progress line
    // behind it.
    EXPECT_EQ(terminal.substr(terminal.size() - last.size()), last);
}

TEST(ConsoleView, HerdProgressStopsAtItsMaximum) {
    std::FILE* out = std::tmpfile();
    {
        ConsoleView view(out, true);
        view.herdListed(1, "001", 2);
        // Two steps more than the two animals listed: the counter has to stay at (2/2) instead of
        // running on to (3/2).
        for (int i = 0; i < 4; ++i) view.herdStepDone();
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
