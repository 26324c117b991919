// `KV_DSB change-direction`: its arguments, the animals file, and whole runs against the
// stand-in with the settings in the data folder the program computes, the PDF and the JSON.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/cli/UsageChangeCli.h"
#include "app/download/tests/DownloadFixture.h"
#include "app/download/tests/ProgramRun.h"
#include "framework/core/AppPaths.h"
#include "standin/testsupport/PdfText.h"

namespace kv::cli::test {
namespace {

namespace fs = std::filesystem;
using download::test::Login;
using download::test::Password;
using download::test::Producer;
using download::test::RegistryData;
using kv::test::pdfText;
using nlohmann::json;

using kv::test::ZtukuPath;

// Binary mode keeps the bytes as they were written. A file that cannot be opened is not reported
// here: the text is then empty, and result() fails on it because json::parse throws on empty
// input.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the
// command can read the file at once. Old content is replaced, and binary mode lets "\r\n" through
// unchanged.
void writeFile(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// ---- arguments and the animals file

struct ArgsCase {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    std::vector<std::string> args;
    const char* error;  // nullptr: accepted
};

class ChangeDirectionArgsTest : public ::testing::TestWithParam<ArgsCase> {};

// Every accepted case is held against the same four values, so a new one must also use jan,
// 123456789, MLOP and a.txt, or the fields have to move into ArgsCase.
TEST_P(ChangeDirectionArgsTest, AreCheckedBeforeAnythingRuns) {
    std::string error;
    const auto args = parseChangeDirectionArgs(GetParam().args, error);
    if (GetParam().error == nullptr) {
        ASSERT_TRUE(args) << error;
        EXPECT_EQ(args->login, "jan");
        EXPECT_EQ(args->producer, "123456789");
        EXPECT_EQ(args->direction, "MLOP");
        EXPECT_EQ(args->animals, "a.txt");
    } else {
        EXPECT_FALSE(args);
        // The whole message is compared, not a part of it, so a change of wording in the parser
        // has to be made in the cases too.
        EXPECT_EQ(error, GetParam().error);
    }
}

// "Complete" mixes `--producer=123456789` with `--login jan`, so both spellings are covered in one
// list. The codes are case-sensitive: mlop is refused although MLOP is accepted.
INSTANTIATE_TEST_SUITE_P(
    ChangeDirectionCli, ChangeDirectionArgsTest,
    ::testing::Values(
        ArgsCase{"Complete",
                 {"--login", "jan", "--producer=123456789", "--direction", "MLOP", "--animals", "a.txt"},
                 nullptr},
        ArgsCase{"UnknownDirection",
                 {"--login", "jan", "--producer", "123456789", "--direction", "mlop", "--animals", "a.txt"},
                 "Nieznany kierunek użytkowania: mlop (OP, MI, MIOP, ML lub MLOP)"},
        ArgsCase{"NoDirection",
                 {"--login", "jan", "--producer", "123456789", "--animals", "a.txt"},
                 "Brak opcji --direction"},
        ArgsCase{"NoAnimals",
                 {"--login", "jan", "--producer", "123456789", "--direction", "OP"},
                 "Brak opcji --animals"},
        ArgsCase{"PasswordOnTheCommandLine",
                 {"--login", "jan", "--password", "tajne", "--producer", "1", "--direction", "OP",
                  "--animals", "a"},
                 "Nieznana opcja: --password"},
        ArgsCase{"MissingValue", {"--login", "jan", "--producer"}, "Brak wartości opcji --producer"}),
    [](const auto& test) { return std::string(test.param.name); });

struct AnimalsCase {
    const char* name;
    std::string content;
    // Because empty stands for a refusal, a case cannot expect a file to be accepted with no
    // animals in it.
    std::vector<std::pair<std::string, std::string>> animals;  // empty: refused
    const char* errorPart = "";                                // of the refusal
};

class AnimalsFileTest : public ::testing::TestWithParam<AnimalsCase> {};

TEST_P(AnimalsFileTest, ListsHerdAndNumberPerLine) {
    // The process id keeps test processes that run side by side from writing over each other's
    // file.
    const fs::path file = fs::temp_directory_path() / ("kv_usage_animals_" + std::to_string(::getpid()));
    writeFile(file, GetParam().content);
    std::string error;
    const auto animals = readAnimalsFile(file.string(), error);
    // Removed before the first check, so a failing ASSERT leaves nothing in the temporary folder.
    fs::remove(file);
    if (GetParam().animals.empty()) {
        EXPECT_FALSE(animals);
        EXPECT_FALSE(error.empty());
        // The default errorPart "" is found at position 0 of any text, so this line tests
        // something only where a case names a part. For the others the check above, that there is
        // a message at all, has to do.
        EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
        return;
    }
    ASSERT_TRUE(animals) << error;
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& a : *animals) got.emplace_back(a.stado, a.numer);
    EXPECT_EQ(got, GetParam().animals);
}

INSTANTIATE_TEST_SUITE_P(
    ChangeDirectionCli, AnimalsFileTest,
    ::testing::Values(
        AnimalsCase{"PlainLines", "001;PL001\n002;PL004\n", {{"001", "PL001"}, {"002", "PL004"}}},
        AnimalsCase{"WindowsFileWithBomBlanksAndRepeats",
                    "\xEF\xBB\xBF"
                    "001 ; PL001\r\n\r\n  \r\n002;PL004\r\n001;PL001\r\n",
                    {{"001", "PL001"}, {"002", "PL004"}}},
        AnimalsCase{"NumberWithoutHerd", "PL001\n", {}}, AnimalsCase{"EmptyHerdCode", ";PL001\n", {}},
        AnimalsCase{"ThreeFields", "001;PL001;MI\n", {}}, AnimalsCase{"NoAnimal", "\n\n", {}},
        AnimalsCase{
            "NumberOfTwentyCharacters", "001;PL012345678901234567\n", {{"001", "PL012345678901234567"}}},
        // The result table would cut it to 20 characters.
        AnimalsCase{"NumberLongerThanTwentyCharacters",
                    "001;PL01\n001;PL01234567890123456789\n",
                    {},
                    "Niepoprawny wiersz 2 pliku"}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- whole runs

// A data folder of its own (through XDG_DATA_HOME) with the stand-in's address in the program's
// settings file, where the command finds it.
class ChangeDirectionRun : public ::testing::Test {
  protected:
    // Each test gets a fresh folder and no KV_DSB_PASSWORD, so the password can come only from the
    // file that run() names.
    void SetUp() override {
        m_home = kv::test::freshTestHome("kv_usage_cli");
        fs::create_directories(m_home);
        ::setenv("XDG_DATA_HOME", m_home.c_str(), 1);
        ::setenv("HOME", m_home.c_str(), 1);
        ::unsetenv("KV_DSB_PASSWORD");
        // Has to follow the setenv calls, since the data folder is worked out from them. start()
        // deletes and rewrites ProgramIni(), which must lie under m_home and not be the settings
        // of whoever runs the tests.
        GetPaths(CurrentExecutablePath());
        writeFile(m_home / "haslo.txt", Password + "\n");
    }
    void TearDown() override { fs::remove_all(m_home); }

    // Two herds with three animals, and no documents yet. The tests rely on that when they expect
    // the first accepted document to be numbered 000001.
    RegistryData data() const {
        RegistryData d;
        d.herd("001", {animal("PL001"), animal("PL002")}).herd("002", {animal("PL004")});
        d.doc()["producers"][Producer]["documents"] = json::array();
        return d;
    }
    static download::test::AnimalSpec animal(const char* number) {
        return download::test::AnimalSpec(number, "2020-01-01");
    }

    void start(RegistryData d) {
        m_standin = std::make_unique<kv::test::StandinProcess>(nlohmann::ordered_json::parse(d.doc().dump()));
        fs::remove(ProgramIni());
        m_standin->writeIni(ProgramIni());
    }

    // `yes`: the sending is confirmed with --yes; without it standard input is no terminal.
    int run(const std::string& animals, const std::string& direction = "ML", bool yes = true) {
        // Needs start() first, for the settings. The animals file is written anew on each call,
        // and the command's exit status is handed back: the tests expect 0 for success, 1 when an
        // animal was not settled and 2 when nothing was begun.
        writeFile(m_home / "zwierzeta.txt", animals);
        std::vector<std::string> args{"--login",         Login,
                                      "--producer",      Producer,
                                      "--direction",     direction,
                                      "--animals",       (m_home / "zwierzeta.txt").string(),
                                      "--password-file", (m_home / "haslo.txt").string(),
                                      "--pdf",           pdf().string(),
                                      "--json",          jsonFile().string()};
        if (yes) {
            args.push_back("--yes");
            return changeDirectionCommand(args);
        }
        // Whoever runs the test from a terminal must not be asked.
        std::fflush(stdin);
        // The command runs inside the test process, so descriptor 0 is swapped for the whole
        // process. The duplicate kept here is what puts it back; without it later tests would read
        // /dev/null.
        const int saved = ::dup(STDIN_FILENO);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::close(null);
        // Kept in a variable because standard input has to be restored before returning.
        const int status = changeDirectionCommand(args);
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
        return status;
    }

    // Outside the data the command needs to run, so that the file's existence shows whether a
    // confirmation was written.
    fs::path pdf() const { return m_home / "potwierdzenie.pdf"; }
    fs::path jsonFile() const { return m_home / "wynik.json"; }
    json result() const { return json::parse(readFile(jsonFile())); }
    // Bodies of the requests to ZtukuPath in the order of the log, counted from start(). Requests
    // that were answered with an error or dropped are in it as well, so its size tells how many
    // were tried, not how many were accepted. The log holds a body as text, hence the second
    // parse.
    std::vector<json> submissions() const {
        std::vector<json> out;
        for (const auto& line : m_standin->logLines())
            if (line.value("path", "") == ZtukuPath)
                out.push_back(json::parse(line["body"].get<std::string>()));
        return out;
    }

    fs::path m_home;
    // Empty until start() is called, so each test can prepare its own data first. submissions()
    // may not be used before that.
    std::unique_ptr<kv::test::StandinProcess> m_standin;
};

TEST_F(ChangeDirectionRun, SubmitsTheFileWritesThePdfAndTheResult) {
    start(data());

    testing::internal::CaptureStderr();
    EXPECT_EQ(run("001;PL001\n002;PL004\n"), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    // --yes answers the question that names the direction and the number of animals.
    EXPECT_NE(said.find("Pytanie: Wysłać zgłoszenie zmiany kierunku użytkowania (Mleczny) dla 2 zwierząt? "
                        "Tak (--yes)"),
              std::string::npos)
        << said;

    const auto sent = submissions();
    // Each animal goes out in a document of its own: two lines in the file, two requests.
    ASSERT_EQ(sent.size(), 2u);
    // The order follows the animals file, so index 1 is PL004 of herd 002, and the activity number
    // is the producer's number, a dash and the herd code.
    EXPECT_EQ(sent[1]["zgloszenie"]["numerDzialalnosci"], Producer + "-002");
    EXPECT_EQ(sent[1]["zgloszenie"]["pozycje"][0]["kierunekUzytkowy"], json({{"kod", "ML"}}));

    const json doc = result();
    EXPECT_EQ(doc["outcome"], "completed");
    ASSERT_EQ(doc["mdTUKU"].size(), 2u);
    const json& first = doc["mdTUKU"][0];
    EXPECT_EQ(first["STADO"], "001");
    EXPECT_EQ(first["NumerIdentyfikacyjny"], "PL001");
    // The old values come from the registry's details, as the window's grid has them.
    EXPECT_EQ(first["TU_OLD"], "typ ML");
    EXPECT_EQ(first["TU_NEW"], "typ ML");
    EXPECT_EQ(first["KU_OLD"], "kierunek ML");
    // The new direction is recorded as the code that was sent, while KU_OLD holds the registry's
    // description.
    EXPECT_EQ(first["KU_NEW"], "ML");
    EXPECT_EQ(first["NumerDokumentu"], "ZTUKU/123456789/000001");
    EXPECT_EQ(first["ST_KOD"], 7);
    EXPECT_EQ(first["ST_OPIS"], "Zatwierdzony");
    EXPECT_TRUE(doc["messages"].empty());

    const std::string text = pdfText(pdf());
    EXPECT_NE(text.find("Zgłoszenie zmiany kierunku użytkowania"), std::string::npos) << text;
    // The second document's number, so the PDF is known to list more than the first row.
    EXPECT_NE(text.find("ZTUKU/123456789/000002"), std::string::npos) << text;
    EXPECT_NE(text.find("Razem zgłoszeń: 2"), std::string::npos) << text;
}

TEST_F(ChangeDirectionRun, RefusedAnimalIsRecordedAndFailsTheExitStatus) {
    start(data());

    // PL777 is not in the registry data. Its refusal does not end the run, so the outcome is still
    // "completed", and only the exit status 1 and the row's BLEDY tell of it.
    EXPECT_EQ(run("001;PL001\n001;PL777\n", "OP"), 1);

    const json doc = result();
    EXPECT_EQ(doc["outcome"], "completed");
    ASSERT_EQ(doc["mdTUKU"].size(), 2u);
    EXPECT_TRUE(doc["mdTUKU"][1]["NumerDokumentu"].is_null());
    // There are no details to take an old direction from, so the field is an empty text, while the
    // missing document number is null.
    EXPECT_EQ(doc["mdTUKU"][1]["KU_OLD"], "");
    EXPECT_NE(doc["mdTUKU"][1]["BLEDY"].get<std::string>().find("ZTUKU-001"), std::string::npos);
    EXPECT_TRUE(fs::exists(pdf()));
}

TEST_F(ChangeDirectionRun, FailingSubmissionKeepsWhatWasSentAndSaysHowMany) {
    RegistryData d = data();
    // With `after` 1 and `count` 1 the first submission passes and the second gets the 400. PL001
    // is accepted, PL002 fails and PL004 is never tried, which gives two requests, one row and "1
    // z 3" below.
    d.fault({{"method", "POST"},
             {"path", ZtukuPath},
             {"after", 1},
             {"count", 1},
             {"status", 400},
             {"body", {{"komunikat", "Nieprawidłowa struktura dokumentu"}}}});
    start(d);

    // Compared as a whole further down, so anything else printed to standard output, such as a
    // question or progress, would break the test.
    testing::internal::CaptureStdout();
    EXPECT_EQ(run("001;PL001\n001;PL002\n002;PL004\n"), 1);
    // The accepted document's number, for whoever runs the command without --json or --pdf.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PL001;ZTUKU/123456789/000001\n");

    EXPECT_EQ(submissions().size(), 2u);
    const json doc = result();
    EXPECT_EQ(doc["outcome"], "submissionFailed");
    ASSERT_EQ(doc["mdTUKU"].size(), 1u);
    EXPECT_EQ(doc["mdTUKU"][0]["NumerIdentyfikacyjny"], "PL001");
    ASSERT_EQ(doc["messages"].size(), 1u);
    const std::string text = doc["messages"][0]["text"];
    EXPECT_NE(text.find("Przed błędem wysłano 1 z 3 zaznaczonych zwierząt"), std::string::npos) << text;
    // What was accepted before the failure is confirmed.
    EXPECT_NE(pdfText(pdf()).find("ZTUKU/123456789/000001"), std::string::npos);
}

TEST_F(ChangeDirectionRun, DirectionTheAnimalHasAlreadyIsNotSent) {
    RegistryData d = data();
    // Both animals of herd 001 get the direction that is asked for below, so there is nothing left
    // to send.
    for (auto& a : d.doc()["producers"][Producer]["animals"][Producer + "-001"])
        a["kierunekUzytkownia"] = {{"kod", "OP"}, {"opis", "Do opasu"}};
    start(d);

    testing::internal::CaptureStderr();
    // Having nothing to change counts as success, unlike a refusal or an unknown outcome, which
    // give 1.
    EXPECT_EQ(run("001;PL001\n001;PL002\n", "OP"), 0);
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(submissions().empty());
    EXPECT_NE(said.find("Zwierzę PL001 ma już kierunek Do opasu: nie wysłano"), std::string::npos) << said;
    EXPECT_NE(said.find("bez zmian: 2"), std::string::npos) << said;
    // No question: nothing is to go out.
    EXPECT_EQ(said.find("Pytanie"), std::string::npos) << said;
    const json doc = result();
    // Animals that were left out still get a row, marked in WYNIK, so the result accounts for each
    // line of the file.
    ASSERT_EQ(doc["mdTUKU"].size(), 2u);
    EXPECT_EQ(doc["mdTUKU"][1]["WYNIK"], "bez zmian");
    EXPECT_TRUE(doc["mdTUKU"][1]["NumerDokumentu"].is_null());
    const std::string text = pdfText(pdf());
    EXPECT_NE(text.find("PL002"), std::string::npos) << text;
    EXPECT_NE(text.find("Zwierzę PL002 ma"), std::string::npos) << text;
}

TEST_F(ChangeDirectionRun, UnknownOutcomeIsRecordedWarnedOfAndFailsTheExitStatus) {
    RegistryData d = data();
    // Chosen by the body and not by a count: only PL002's request loses its connection. The
    // command then cannot tell whether the document was accepted.
    d.fault({{"method", "POST"}, {"path", ZtukuPath}, {"bodyContains", "PL002"}, {"action", "drop"}});
    start(d);

    EXPECT_EQ(run("001;PL001\n001;PL002\n002;PL004\n"), 1);

    // Three animals, three requests: PL002 is not sent again, as that could file it twice, and
    // PL004 still follows. A 400 ends the run instead, as the test of the failing submission
    // shows.
    EXPECT_EQ(submissions().size(), 3u) << "sent once, and the run went on";
    const json doc = result();
    EXPECT_EQ(doc["outcome"], "completed");
    ASSERT_EQ(doc["mdTUKU"].size(), 3u);
    EXPECT_EQ(doc["mdTUKU"][0]["WYNIK"], "przyjęty");
    EXPECT_EQ(doc["mdTUKU"][1]["WYNIK"], "nieznany");
    EXPECT_TRUE(doc["mdTUKU"][1]["NumerDokumentu"].is_null());
    EXPECT_EQ(doc["mdTUKU"][2]["WYNIK"], "przyjęty");
    // One warning for the one unknown row; the accepted rows add none.
    ASSERT_EQ(doc["messages"].size(), 1u);
    EXPECT_EQ(doc["messages"][0]["title"], "Uwaga");
    EXPECT_NE(doc["messages"][0]["text"].get<std::string>().find("Dokument mógł zostać przyjęty"),
              std::string::npos);
    EXPECT_NE(pdfText(pdf()).find("Wynik nieznany"), std::string::npos);
}

TEST_F(ChangeDirectionRun, WithoutYesAndWithoutATerminalNothingIsSent) {
    start(data());

    testing::internal::CaptureStderr();
    EXPECT_EQ(run("001;PL001\n", "MIOP", false), 2);
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_NE(said.find("--yes"), std::string::npos) << said;
    // The whole log is empty, not just the submissions: the command gives up before it makes any
    // request, the login included.
    EXPECT_TRUE(m_standin->logLines().empty());
    EXPECT_FALSE(fs::exists(jsonFile()));
    EXPECT_FALSE(fs::exists(pdf()));
}

TEST_F(ChangeDirectionRun, WrongAnimalsFileSendsNothing) {
    start(data());

    // The line has no herd code. The file is checked before the registry is contacted, so the
    // status is 2 and the log stays empty.
    EXPECT_EQ(run("PL001\n"), 2);

    EXPECT_TRUE(m_standin->logLines().empty());
    EXPECT_FALSE(fs::exists(jsonFile()));
}

}  // namespace
}  // namespace kv::cli::test
