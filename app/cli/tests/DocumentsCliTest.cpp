// `KV_DSB documents`: the usage-change documents the archive kept, listed and refreshed, run as
// a user runs them after `KV_DSB change-direction` against the stand-in.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/cli/DocumentsCommand.h"
#include "app/download/tests/DownloadFixture.h"
#include "app/download/tests/ProgramRun.h"
#include "framework/core/IniFile.h"

namespace kv::cli::test {
namespace {

namespace fs = std::filesystem;
using download::test::Login;
using download::test::Password;
using download::test::Producer;
using download::test::RegistryData;
using kv::test::DocumentsPath;
using kv::test::ZtukuPath;
using nlohmann::json;

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds the number expected for the n-th document, padded with zeros to six digits: number(2)
// ends in "/000002". n may have at most six digits, because 6 - s.size() is unsigned and would
// wrap round to a huge length.
std::string number(int n) {
    std::string s = std::to_string(n);
    return "ZTUKU/" + Producer + "/" + std::string(6 - s.size(), '0') + s;
}

// A row of the parser table. The name ends up in the test's name, so it has to be unique and made
// of letters, digits or underscores.
struct ArgsCase {
    const char* name;
    std::vector<std::string> args;
    const char* error;  // nullptr: accepted
};

// gtest finds this function through the argument's namespace and uses it to name the case in its
// messages; without it the struct would be printed as raw bytes.
void PrintTo(const ArgsCase& c, std::ostream* os) {
    *os << c.name;
}

class DocumentsArgsTest : public ::testing::TestWithParam<ArgsCase> {};

// An accepted list only has to give a result, and the parser's message is shown when it does not.
// A refused one has to match the whole error text, so rewording a message means changing the table
// too.
TEST_P(DocumentsArgsTest, AreCheckedBeforeAnythingRuns) {
    std::string error;
    const auto args = parseDocumentsArgs(GetParam().args, error);
    if (GetParam().error == nullptr) {
        EXPECT_TRUE(args) << error;
    } else {
        EXPECT_FALSE(args);
        EXPECT_EQ(error, GetParam().error);
    }
}

// The rows cover both spellings of an option with a value, "--producer=123456789" and "--producer
// 1". They also fix which options go together: --json belongs to list and --login to refresh, a
// login needs a producer, and a password option needs a login.
INSTANTIATE_TEST_SUITE_P(
    DocumentsCli, DocumentsArgsTest,
    ::testing::Values(ArgsCase{"List", {"list", "--producer=123456789", "--json"}, nullptr},
                      ArgsCase{"RefreshWithLogin",
                               {"refresh", "--producer", "1", "--login", "jan", "--password-env", "X"},
                               nullptr},
                      ArgsCase{"NoAction", {"--producer", "1"}, "Brak polecenia: list albo refresh"},
                      ArgsCase{"UnknownAction", {"show"}, "Nieznane polecenie: documents show"},
                      ArgsCase{"JsonIsForTheList", {"refresh", "--json"}, "Nieznana opcja: --json"},
                      ArgsCase{"LoginIsForTheRefresh", {"list", "--login", "jan"}, "Nieznana opcja: --login"},
                      ArgsCase{"LoginNeedsTheProducer",
                               {"refresh", "--login", "jan"},
                               "Opcja --login wymaga opcji --producer"},
                      ArgsCase{"PasswordNeedsTheLogin",
                               {"refresh", "--password-file", "h.txt"},
                               "Opcje --password-file i --password-env wymagają opcji --login"},
                      ArgsCase{"MissingValue", {"list", "--producer"}, "Brak wartości opcji --producer"}),
    [](const auto& test) { return std::string(test.param.name); });

// A home with the program's data folder, the stand-in's address in its settings, and the
// commands run as the executable.
class DocumentsRun : public ::testing::Test {
  protected:
    // The data folder is named after the last part of the executable's folder, so for ".../app" it
    // is KolVarenta/app under the test's home. The settings, the archive and the record of sent
    // documents are looked for there.
    void SetUp() override {
        m_home = kv::test::freshTestHome("kv_documents_cli");
        m_data = m_home / "KolVarenta" / fs::path(KV_BINARY_DIR "/app").filename();
        fs::create_directories(m_data);
        // Each line gives the herd and then the animal. They are the two animals start() puts into
        // the registry, so one changeDirection() sends two documents.
        std::ofstream(m_home / "zwierzeta.txt") << "001;PL001\n001;PL002\n";
    }
    void TearDown() override { fs::remove_all(m_home); }

    // `statusOnCheck`: what a document's status becomes when first asked about.
    void start(const json& faults, int callBudgetSeconds = 0, const char* statusOnCheck = "7") {
        // The status codes used here show up in the list as texts: "7" as "Zatwierdzony", which a
        // refresh leaves alone, and "3" as "W trakcie weryfikacji", which it asks about again.
        RegistryData d;
        d.herd("001", {download::test::AnimalSpec("PL001", "2020-01-01"),
                       download::test::AnimalSpec("PL002", "2020-01-01")});
        // The producer begins with no documents, so those the registry lists later come from the
        // test's own sends and the expected numbers start at 1.
        d.doc()["producers"][Producer]["documents"] = json::array();
        d.doc()["ztuku"]["statusOnCheck"] = statusOnCheck;
        for (const auto& f : faults) d.fault(f);
        m_standin = std::make_unique<kv::test::StandinProcess>(nlohmann::ordered_json::parse(d.doc().dump()));
        m_standin->writeIni(m_data / "KV_DSB.ini");
        // Written after writeIni() because it adds to that same file. With 0 the setting is left
        // out and the program uses its own default.
        if (callBudgetSeconds > 0)
            IniFile(m_data / "KV_DSB.ini")
                .writeString("IRZPLUS", "CallBudgetSeconds", std::to_string(callBudgetSeconds));
    }

    // The password travels in KV_DSB_PASSWORD, so no command line here needs a password option.
    // The offscreen platform lets Qt start on a machine without a display.
    kv::test::ProgramResult program(std::vector<std::string> args) const {
        args.insert(args.begin(), KV_BINARY_DIR "/app/KV_DSB");
        std::vector<std::string> env = kv::test::programEnvironment(m_home);
        env.insert(env.end(), {"KV_DSB_PASSWORD=" + Password, "QT_QPA_PLATFORM=offscreen"});
        return kv::test::runProgram({.args = std::move(args), .env = std::move(env), .folder = m_home});
    }
    // Leaves the exit code to the caller, since a send whose outcome stays unknown makes the run
    // end with 1 and one test expects just that.
    kv::test::ProgramResult changeDirection() const {
        return program({"change-direction", "--login", Login, "--producer", Producer, "--direction", "MIOP",
                        "--animals", (m_home / "zwierzeta.txt").string(), "--yes"});
    }
    // Names both the producer and the login. The test of a missing login calls program() itself to
    // leave them out.
    kv::test::ProgramResult refresh() const {
        return program({"documents", "refresh", "--producer", Producer, "--login", Login});
    }
    // The kept documents by animal.
    std::map<std::string, json> kept() const {
        // Reads the archive through the program's own list, not through the database. The map is
        // keyed by animal, so if an animal were listed twice, the later entry would replace the
        // earlier one.
        const kv::test::ProgramResult r = program({"documents", "list", "--json"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::map<std::string, json> out;
        for (const json& d : json::parse(r.out)) out[d["animal"].get<std::string>()] = d;
        return out;
    }
    // Counts the log lines with exactly this path and method; a line without one of the fields
    // reads as "" there. The log covers the whole test, so a caller interested in one run has to
    // subtract the count taken before it.
    int requests(const std::string& path, const std::string& method) const {
        int n = 0;
        for (const auto& line : m_standin->logLines())
            if (line.value("path", "") == path && line.value("method", "") == method) ++n;
        return n;
    }

    fs::path m_home;
    // Holds KV_DSB.ini, Archiwum.sqlite and the Wyslane_ZTUKU_ record of each producer.
    fs::path m_data;
    // Null until start() is called; requests() and the direct log checks rely on it.
    std::unique_ptr<kv::test::StandinProcess> m_standin;
};

// The registry stored the second document, but its answer came after the call budget: the
// archive keeps it as "nieznany", and the refresh learns its number and status from the
// registry's list, as the next run would, without sending anything.
TEST_F(DocumentsRun, KeepsEverySendAndTheRefreshSettlesTheUnknownOutcome) {
    // The answer is held back for 4000 ms against a call budget of 2 seconds, so the program stops
    // waiting first. bodyContains limits the delay to PL002, and the send for PL001 gets its
    // answer in time.
    start(json::array({{{"method", "POST"},
                        {"path", ZtukuPath},
                        {"bodyContains", "PL002"},
                        {"action", "delay"},
                        {"delayMs", 4000}}}),
          2);

    const kv::test::ProgramResult sent = changeDirection();
    // One unknown outcome is enough for exit code 1, although PL001 was accepted.
    EXPECT_EQ(sent.exitCode, 1) << sent.err;
    auto docs = kept();
    ASSERT_EQ(docs.size(), 2u);
    // A reference into docs, valid only until docs is assigned again after the refresh.
    const json& accepted = docs["PL001"];
    EXPECT_EQ(accepted["producer"], Producer);
    EXPECT_EQ(accepted["herd"], "001");
    EXPECT_EQ(accepted["oldType"], "typ ML");
    EXPECT_EQ(accepted["oldDirection"], "kierunek ML");
    EXPECT_EQ(accepted["newDirection"], "MIOP");
    EXPECT_EQ(accepted["number"], number(1));
    EXPECT_EQ(accepted["outcome"], "przyjęty");
    EXPECT_EQ(accepted["statusCode"], "7");
    EXPECT_EQ(accepted["statusText"], "Zatwierdzony");
    // Only the length is checked, since the value depends on the clock: 19 characters is a date
    // with a time to the second.
    EXPECT_EQ(accepted["statusReadAt"].get<std::string>().size(), 19u);
    EXPECT_EQ(accepted["sentAt"].get<std::string>().size(), 19u);
    EXPECT_EQ(docs["PL002"]["outcome"], "nieznany");
    // Without an answer the number is kept as an empty string, not as null or a missing field.
    EXPECT_EQ(docs["PL002"]["number"], "");

    const kv::test::ProgramResult table = program({"documents", "list", "--producer", Producer});
    EXPECT_EQ(table.exitCode, 0) << table.err;
    // rfind with position 0 can match only at the very start, so a result of 0 means the output
    // begins with this header.
    EXPECT_EQ(
        table.out.rfind(
            "Producent\tZwierzę\tStado\tKierunek\tNumer dokumentu\tWysłano\tWynik\tStatus\tOdczytano\n", 0),
        0u)
        << table.out;
    // The table spells out the new direction, while the JSON above gives its code, MIOP.
    EXPECT_NE(table.out.find("\tkierunek ML → Mięsny do opasu\t" + number(1) + "\t"), std::string::npos)
        << table.out;
    EXPECT_NE(table.out.find("\tnieznany\t"), std::string::npos) << table.out;

    // Sending already asked for PL001's status on this path, so the refresh's own requests are the
    // difference from this count.
    const int statusChecksBefore = requests(DocumentsPath, "GET");
    const kv::test::ProgramResult refreshed = refresh();
    EXPECT_EQ(refreshed.exitCode, 0) << refreshed.err;
    EXPECT_NE(refreshed.err.find("rozstrzygnięto wyników nieznanych: 1"), std::string::npos) << refreshed.err;

    docs = kept();
    EXPECT_EQ(docs["PL002"]["outcome"], "przyjęty");
    // The second number shows that the registry had stored the document although the sender never
    // got the answer.
    EXPECT_EQ(docs["PL002"]["number"], number(2));
    EXPECT_EQ(docs["PL002"]["statusCode"], "7");
    EXPECT_EQ(docs["PL002"]["oldDirection"], "kierunek ML") << "what the send kept stays";
    // One list of the producer's documents; the approved one is not asked about again.
    EXPECT_EQ(requests(DocumentsPath, "GET") - statusChecksBefore, 1);
    EXPECT_EQ(requests(ZtukuPath, "POST"), 2) << "nothing was sent again";
    // The record that keeps runs from sending twice learned it too.
    const json record = json::parse(readFile(m_data / ("Wyslane_ZTUKU_" + Producer + ".json")));
    for (const auto& d : record["documents"])
        if (d["animal"] == "PL002") {
            EXPECT_EQ(d["outcome"], "przyjęty");
        }

    // Nothing is left to ask.
    const int before = static_cast<int>(m_standin->logLines().size());
    EXPECT_EQ(refresh().exitCode, 0);
    EXPECT_EQ(static_cast<int>(m_standin->logLines().size()), before);
}

// The documents still under way are asked about again; one whose asking fails is noted and the
// next one is asked all the same.
TEST_F(DocumentsRun, RefreshAsksAboutEachDocumentUnderWayDespiteAFailure) {
    // The run's own two status checks pass; the refresh's first one fails.
    start(json::array({{{"method", "GET"},
                        {"path", DocumentsPath},
                        {"after", 2},
                        {"count", 1},
                        {"status", 500},
                        {"body", "awaria"}}}),
          0, "3");
    // A document still being verified is no failure, so the run ends with 0.
    EXPECT_EQ(changeDirection().exitCode, 0);
    EXPECT_EQ(kept()["PL001"]["statusText"], "W trakcie weryfikacji");

    const kv::test::ProgramResult refreshed = refresh();
    // One failed check gives exit code 1 even though the other document's status was read.
    EXPECT_EQ(refreshed.exitCode, 1) << refreshed.err;
    EXPECT_NE(refreshed.err.find("Dokument ZTUKU/"), std::string::npos) << refreshed.err;
    EXPECT_NE(refreshed.err.find("Odczytano statusów: 1; rozstrzygnięto wyników nieznanych: 0; błędów: 1"),
              std::string::npos)
        << refreshed.err;
    // Two checks by the sending run and two by the refresh: the third is answered with 500, the
    // fourth passes, and the failed one is not tried again.
    EXPECT_EQ(requests(DocumentsPath, "GET"), 4);
}

// With "Archiwum" "Wlaczone" off nothing is kept, and the list says that the archive is off.
TEST_F(DocumentsRun, ArchiveSwitchedOffKeepsNothing) {
    start(json::array());
    // Has to follow start(), which writes the settings file, and come before the first run of the
    // program, which reads it.
    IniFile(m_data / "KV_DSB.ini").writeString("Archiwum", "Wlaczone", "0");

    // Sending does not depend on the archive: it succeeds, and the database file is not even
    // created.
    EXPECT_EQ(changeDirection().exitCode, 0);
    EXPECT_FALSE(fs::exists(m_data / "Archiwum.sqlite"));
    const kv::test::ProgramResult listed = program({"documents", "list"});
    // The list ends with 1 here, so a switched-off archive cannot be mistaken for an empty one.
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_NE(listed.err.find("Archiwum jest wyłączone"), std::string::npos) << listed.err;
}

// A producer without a login is noted with its documents; nothing is asked.
TEST_F(DocumentsRun, ProducerWithoutALoginIsNoted) {
    // Status "3" keeps both documents under way. With the default "7" there would be nothing to
    // ask and no login would be needed.
    start(json::array(), 0, "3");
    EXPECT_EQ(changeDirection().exitCode, 0);
    const int before = static_cast<int>(m_standin->logLines().size());

    // program() still passes the password, so the login is the only thing missing.
    const kv::test::ProgramResult refreshed = program({"documents", "refresh"});
    EXPECT_EQ(refreshed.exitCode, 1) << refreshed.err;
    EXPECT_NE(refreshed.err.find("Producent " + Producer + ": brak loginu"), std::string::npos)
        << refreshed.err;
    // Errors are counted by document, not by producer: one producer with two documents gives 2.
    EXPECT_NE(refreshed.err.find("błędów: 2"), std::string::npos) << refreshed.err;
    EXPECT_EQ(static_cast<int>(m_standin->logLines().size()), before);
}

}  // namespace
}  // namespace kv::cli::test
