// The usage change against the registry stand-in: what is counted and sent, what the result
// table holds after the submissions and the status checks, how a failing submission ends the
// run, and that a new download shows the new directions.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "app/download/tests/DownloadFixture.h"
#include "app/usage/UsageChange.h"
#include "framework/core/AppPaths.h"
#include "framework/core/AtomicFile.h"
#include "outputs/report/ReportCommands.h"
#include "outputs/report/ReportDataModule.h"
#include "outputs/report/ReportPrints.h"
#include "outputs/report/TemplateInstall.h"

namespace kv::usage::test {
namespace {

namespace fs = std::filesystem;
using download::test::AnimalSpec;
using download::test::Login;
using download::test::Password;
using download::test::Producer;
using download::test::RecordingView;
using download::test::RegistryData;
using kv::test::DocumentsPath;
using kv::test::ZtukuPath;
using nlohmann::json;

// Part of the warning shown to the user. The record's own message has the same words after "Wynik
// nieznany: ", but with a small first letter, so this constant does not match it.
const char* const MaybeAccepted = "Dokument mógł zostać przyjęty przez rejestr";

// Asks UsageJournal for the path rather than spelling the name out, so the tests follow its
// naming. Path_DATA must be set already, which Environment::SetUp() does before the first test.
fs::path journalOf(const std::string& direction = "MIOP") {
    return UsageJournal(Path_DATA, Producer, direction).path();
}

// The journal's records, reduced to animal, document number and outcome.
std::vector<std::vector<std::string>> journalEntries(const std::string& direction = "MIOP") {
    // A missing journal gives an empty list, not a failure. Tests that need to tell "no journal"
    // from "journal without entries" check the file's existence instead.
    std::ifstream in(journalOf(direction), std::ios::binary);
    if (!in) return {};
    const json doc = json::parse(in);
    std::vector<std::vector<std::string>> out;
    // The record written before a document goes out has no number yet, and the journal stores an
    // empty field as null; such a number is returned as "" so that the expected lists can be plain
    // text.
    for (const auto& e : doc["entries"])
        out.push_back({e["NumerIdentyfikacyjny"].get<std::string>(),
                       e["NumerDokumentu"].is_string() ? e["NumerDokumentu"].get<std::string>() : "",
                       e["WYNIK"].get<std::string>()});
    return out;
}

// Fonts for the report layout, and a data folder of our own (the download reads its age
// limits from it, the printout its template).
class Environment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Static, because QGuiApplication keeps references to argc and argv and uses them for as
        // long as it lives.
        static int argc = 1;
        static char name[] = "app_usage_tests";
        static char* argv[] = {name, nullptr};
        if (!QGuiApplication::instance()) m_app = std::make_unique<QGuiApplication>(argc, argv);
        // The process number in the folder name keeps two test programs running at the same time
        // out of each other's journals.
        m_dir = fs::temp_directory_path() / ("kv_usage_" + std::to_string(::getpid()));
        fs::create_directories(m_dir / "data");
        Path_DATA = (m_dir / "data").string() + "/";
    }
    void TearDown() override {
        // The folder goes with all that the tests left in it, and the application is destroyed
        // here, while the test program is still running, rather than during static destruction.
        fs::remove_all(m_dir);
        m_app.reset();
    }
    static fs::path templates(const std::string& name) { return instance->m_dir / name; }

    static inline Environment* instance = nullptr;

  private:
    std::unique_ptr<QGuiApplication> m_app;
    fs::path m_dir;
};
// Initialised before main(), so the environment is registered before the tests start without a
// main() of our own. Googletest takes ownership of the object and deletes it, so nothing here may
// do so. The static instance pointer lets templates() reach the folder from the fixture.
Environment* const environment = [] {
    auto* e = new Environment;
    Environment::instance = e;
    ::testing::AddGlobalTestEnvironment(e);
    return e;
}();

// Counts what reached the printout.
class RecordingOutput final : public report::ReportOutput {
  public:
    // shown counts on over all calls of a fixture, while pages holds the count of the last report
    // only. A test with two runs, such as Resume, therefore expects shown to be 2.
    void show(report::TfrxReport& report) override {
        ++shown;
        pages = report.Prepared().pageCount();
    }
    int shown = 0;
    int pages = 0;
};

// Three cows in herd 001 and two in herd 002, all "ML"; the stand-in's status after a check is
// the data's "statusOnCheck".
AnimalSpec cow(const char* number, const char* born) {
    return AnimalSpec(number, born);
}

RegistryData herds() {
    RegistryData data;
    data.herd("001", {cow("PL001", "2020-01-01"), cow("PL002", "2020-02-01"), cow("PL003", "2020-03-01")})
        .herd("002", {cow("PL004", "2021-01-01"), cow("PL005", "2021-02-01")});
    // The stand-in keeps the submitted documents here and needs the list to exist.
    data.doc()["producers"][Producer]["documents"] = json::array();
    return data;
}

nlohmann::ordered_json ordered(const json& data) {
    return nlohmann::ordered_json::parse(data.dump());
}

// The log is kept in order of arrival, so the result is too, and tests can compare it position by
// position. Lines without a path read as "" and drop out.
std::vector<json> requestsTo(const std::vector<json>& log, const std::string& path) {
    std::vector<json> out;
    for (const auto& line : log)
        if (line.value("path", "") == path) out.push_back(line);
    return out;
}

// Presses "Przerwij" when the status panel shows a given text; keeps the herd's count of steps
// after each of its changes.
class CancellingView final : public RecordingView {
  public:
    // Runs inside the usage change, at the moment the text is shown. Because "PL002 - Wysyłanie
    // zmiany" is shown before that document leaves, setting the flag here stops that very
    // submission. onStatus comes last and lets a test look at the journal in the middle of a run.
    void status(const std::string& text) override {
        RecordingView::status(text);
        if (!cancelAt.empty() && text == cancelAt) cancel = true;
        if (onStatus) onStatus(text);
    }
    void stageStarted() override {
        RecordingView::stageStarted();
        herdPositions.push_back(herdSteps.done);
    }
    void herdStepDone() override {
        RecordingView::herdStepDone();
        herdPositions.push_back(herdSteps.done);
    }
    std::string cancelAt;
    std::function<void(const std::string&)> onStatus;
    // Atomic, because one test sets it from a second thread while the run is reading it in the
    // main one.
    std::atomic<bool> cancel{false};
    std::vector<int> herdPositions;
};

// One usage-change run against a fresh stand-in, with the total table filled by hand the way
// a download fills it.
class UsageFixture {
  public:
    explicit UsageFixture(const json& data)
        : standin(ordered(data)), registry(standin.settings()), change(tables, registry, view) {
        // Ties the view's flag to the registry, so that setting view.cancel stops a request, also
        // one already waiting for its answer.
        registry.setCancelFlag(&view.cancel);
        setTemplates(true);
        // Journals of earlier tests in this process belong to runs of their own.
        for (const auto& entry : fs::directory_iterator(Path_DATA))
            if (entry.path().filename().string().rfind("Dziennik_ZTUKU_", 0) == 0 ||
                entry.path().filename().string().rfind("Wyslane_ZTUKU_", 0) == 0)
                fs::remove(entry.path());
    }

    // Appends a row of the total table; returns its index.
    int row(const std::string& stado, const std::string& numer, bool marked,
            const std::string& kierunek = "kierunek ML") {
        core::MemTable& t = tables.mdRZ00();
        t.append();
        t.setString(core::fld::STADO, stado);
        t.setString(core::fld::NumerIdentyfikacyjny, numer);
        t.setString(core::fld::TypUzytkowy, "typ ML");
        t.setString(core::fld::KierunekUzytkowania, kierunek);
        t.setBoolean(core::fld::ZAZNACZONE, marked);
        t.post();
        // After post() the new record is the current one, so this is its index. The first call
        // gives 0, the second 1, and many tests pass those numbers straight to press() instead of
        // keeping the result.
        return t.recNo();
    }
    // Reads slot 0, the total table that row() fills. Rows are named by index, so the answer is
    // right only as long as no test removes or reorders records in between.
    bool marked(int row) const {
        const core::MemTable& t = tables.mdRZ(0);
        return std::get<bool>(t.cell(row, t.requireField(core::fld::ZAZNACZONE)));
    }

    // With the bundled templates in the templates folder, or an empty one.
    void setTemplates(bool bundled) {
        // Two separate folders, so a missing template can be tested by pointing to the empty one;
        // nothing has to be deleted, and the next fixture switches back to the filled one.
        const fs::path folder = Environment::templates(bundled ? "szablony" : "puste");
        fs::create_directories(folder);
        // The closing slash belongs to the value: the test of the missing template expects the
        // message to show this text followed directly by the file name.
        Path_SZABLONY = folder.string() + "/";
        if (bundled) report::installTemplates();
    }

    UsageRun run(std::vector<int> rows, std::string direction = "MIOP",
                 DialogResult result = DialogResult::Ok) {
        // Builds the input of one run without starting it, so that a test can change a field
        // first, such as the password, resendAlreadySent or documentLog. The callbacks point into
        // the fixture, so the run must not outlive it.
        UsageRun r;
        r.gridRows = std::move(rows);
        r.fields = {Login, Password, Producer};
        // direction and result are captured by value, since the callback is called after run() has
        // returned. It sets the code even when the result is Cancel, which lets a test prove that
        // the code of a cancelled dialog is ignored.
        r.chooseDirection = [this, direction, result](std::string& d) {
            ++dialogs;
            d = direction;
            return result;
        };
        // Notes the requested time instead of waiting, which keeps the tests quick and lets them
        // check both how often and how long a run would wait.
        r.wait = [this](int ms) { waits.push_back(ms); };
        r.printConfirmation = report::tukuConfirmation(reports, tables, view, output);
        // A fixed day, so that the date expected in the sent document does not depend on when the
        // test runs. The time of sending is not governed by it: that one follows the real clock.
        r.today = download::test::day("2023-05-15");
        return r;
    }
    UsageOutcome press(std::vector<int> rows, std::string direction = "MIOP",
                       DialogResult result = DialogResult::Ok) {
        // All presses of a fixture go to the same UsageChange, like repeated clicks in one window,
        // so the result of the last run is still in mdTUKU() when the next one begins.
        return change.submit(run(std::move(rows), std::move(direction), result));
    }

    // record is the position in the result table, in the order of submission, not the row of the
    // total table. An empty field comes back as "", which is how the tests check that something
    // was not filled in.
    std::string tuku(int record, std::string_view field) const {
        const core::MemTable& t = change.mdTUKU();
        return core::MemTable::toText(t.cell(record, t.requireField(field)));
    }
    std::vector<json> requests(const std::string& path) const { return requestsTo(standin.logLines(), path); }

    kv::test::StandinProcess standin;
    registry::TdmIRZ_PLUS registry;
    core::ResultTables tables;
    CancellingView view;
    report::TdmupfwDataBase_FR3 reports;
    UsageChange change;
    RecordingOutput output;
    std::vector<int> waits;
    int dialogs = 0;
};

// ---- before anything is sent

struct HiddenMarksCase {
    const char* name;
    // Indices of the total table's rows that the grid shows. The test marks rows 0 and 1, so a
    // list with neither of them must select nothing.
    std::vector<int> visible;
};

class HiddenMarks : public ::testing::TestWithParam<HiddenMarksCase> {};

// A mark counts only on a row the grid shows. Two rows are marked but not listed as visible, and
// the run has to end before the dialog opens and before any request goes out, the one for a token
// included, with both marks left as they were.
TEST_P(HiddenMarks, CountNothingAndSendNothing) {
    UsageFixture f(herds().doc());
    f.row("001", "PL001", true);
    f.row("001", "PL002", true);
    f.row("001", "PL003", false);
    f.row("002", "PL004", false);

    EXPECT_EQ(f.press(GetParam().visible), UsageOutcome::NothingMarked);

    ASSERT_EQ(f.view.messages.size(), 1u);
    EXPECT_EQ(f.view.messages[0].title, "Błąd...");
    EXPECT_EQ(f.view.messages[0].text, "Nie wybrano pozycji do zmiany");
    EXPECT_EQ(f.dialogs, 0);
    EXPECT_TRUE(f.standin.logLines().empty());
    EXPECT_FALSE(f.view.running);
    EXPECT_FALSE(f.view.tablesInUse);
    EXPECT_TRUE(f.marked(0) && f.marked(1));
}

// The table has four rows, 0 to 3. In the last case 4 is therefore the first index past the end
// and -1 lies before the start; such rows are passed over like hidden ones instead of being read.
INSTANTIATE_TEST_SUITE_P(UsageChange, HiddenMarks,
                         ::testing::Values(HiddenMarksCase{"FilterHidesEveryMarkedRow", {2, 3}},
                                           HiddenMarksCase{"FilterShowsNothing", {}},
                                           HiddenMarksCase{"RowsNoLongerInTheTable", {-1, 4, 99}}),
                         [](const auto& test) { return std::string(test.param.name); });

// First makes a real run with one animal, so that there is a result to lose, then leaves the
// dialog in two ways that must not touch it.
TEST(UsageChange, DialogWithoutChoiceOrCancelledSendsNothingAndKeepsTheLastResult) {
    UsageFixture f(herds().doc());
    const int first = f.row("001", "PL001", true);
    f.row("001", "PL002", true);
    ASSERT_EQ(f.press({first}), UsageOutcome::Completed);
    ASSERT_EQ(f.change.mdTUKU().recordCount(), 1);
    f.standin.clearLog();
    f.view.messages.clear();

    // OK with an empty code is reported to the user as a missing direction.
    EXPECT_EQ(f.press({0, 1}, ""), UsageOutcome::NoDirection);
    ASSERT_EQ(f.view.messages.size(), 1u);
    EXPECT_EQ(f.view.messages[0].title, "Błąd...");
    EXPECT_EQ(f.view.messages[0].text, "Nie wybrano kierunku użytkowania");
    EXPECT_FALSE(f.view.running);

    f.view.messages.clear();
    // Cancel is silent, and it decides alone: the callback does fill in "MI" here, and still
    // nothing is sent.
    EXPECT_EQ(f.press({0, 1}, "MI", DialogResult::Cancel), UsageOutcome::Cancelled);
    EXPECT_TRUE(f.view.messages.empty());
    EXPECT_FALSE(f.view.running);

    EXPECT_TRUE(f.standin.logLines().empty());
    // Only a run that gets past the dialog starts a new result.
    EXPECT_EQ(f.change.mdTUKU().recordCount(), 1);
    // PL002 was visible and marked in both attempts, so its mark shows that neither got as far as
    // a submission.
    EXPECT_TRUE(f.marked(1));
}

TEST(UsageChange, FailedTokenRequestSendsNothing) {
    UsageFixture f(herds().doc());
    f.row("001", "PL001", true);
    UsageRun run = f.run({0});
    // Changed on the prepared run, since press() would use the right password.
    run.fields.password = "złe hasło";

    EXPECT_EQ(f.change.submit(run), UsageOutcome::NoToken);

    ASSERT_EQ(f.view.messages.size(), 1u);
    EXPECT_EQ(f.view.messages[0].text, "Brak autoryzacji (Być może niepoprawny login/hasło)");
    // Looks at the submission path only, because the request for the token does go out in this
    // test.
    EXPECT_TRUE(f.requests(ZtukuPath).empty());
    EXPECT_FALSE(f.view.running);
    EXPECT_TRUE(f.marked(0));
}

// An accepted change shows in the grids at once: the animal's rows in the total and in its
// herd's table take the new direction; a refused animal keeps its old one.
TEST(UsageChange, AnAcceptedChangeShowsTheNewDirection) {
    RegistryData data = herds();
    // Applied to the document that contains PL002: the registry answers with status 200, but
    // without a number and with a refusing message. PL001 is answered in the normal way.
    data.fault({{"method", "POST"},
                {"path", ZtukuPath},
                {"bodyContains", "PL002"},
                {"status", 200},
                {"body", {{"numerDokumentu", nullptr}, {"komunikat", "Dokument odrzucony"}}}});
    UsageFixture f(data.doc());
    f.row("001", "PL001", true);
    f.row("001", "PL002", true);
    // Makes slot 1 the table of herd 001, the herd both rows were entered under, so that there is
    // a second place where the change has to show.
    f.tables.slot(1).kod = "001";
    {
        core::MemTable& herd = f.tables.mdRZ(1);
        // Opens the herd's table for writing. The enclosing braces end this before the run starts.
        core::WritableScope writable(f.tables, herd);
        for (const char* numer : {"PL001", "PL002"}) {
            herd.append();
            herd.setString(core::fld::NumerIdentyfikacyjny, numer);
            herd.setString(core::fld::KierunekUzytkowania, "kierunek ML");
            herd.post();
        }
    }
    ASSERT_EQ(f.press({0, 1}, "MIOP"), UsageOutcome::Completed);
    f.change.showAcceptedDirections();
    // Slot 0 is the total, slot 1 the herd. Both hold PL001 as record 0 and PL002 as record 1, so
    // the same two checks fit: the accepted animal shows the caption of "MIOP", the refused one
    // keeps its text.
    for (int slot : {0, 1}) {
        SCOPED_TRACE(slot);
        const core::MemTable& t = f.tables.mdRZ(slot);
        const int kierunek = t.requireField(core::fld::KierunekUzytkowania);
        EXPECT_EQ(core::MemTable::toText(t.cell(0, kierunek)), kierunekCaption("MIOP"));
        EXPECT_EQ(core::MemTable::toText(t.cell(1, kierunek)), "kierunek ML");
    }
}

// "dla" takes the genitive: one form for 1, another for every other count.
TEST(UsageChange, TheSendQuestionCountsTheAnimalsInPolish) {
    // Checks the end of the question only: 1 gives "dla 1 zwierzęcia?", 3 gives "dla 3 zwierząt?".
    for (const auto& [marked, said] : {std::pair{1, "dla 1 zwierzęcia?"}, std::pair{3, "dla 3 zwierząt?"}}) {
        SCOPED_TRACE(marked);
        UsageFixture f(herds().doc());
        std::vector<int> rows;
        for (int i = 0; i < marked; ++i) {
            f.row("001", "PL00" + std::to_string(i + 1), true);
            rows.push_back(i);
        }
        // Answering no ends the run at the question, so its text can be checked without sending
        // anything.
        f.view.confirmAnswer = false;
        EXPECT_EQ(f.press(rows, "MIOP"), UsageOutcome::NotConfirmed);
        ASSERT_EQ(f.view.confirmations.size(), 1u);
        EXPECT_TRUE(f.view.confirmations[0].ends_with(said)) << f.view.confirmations[0];
    }
}

TEST(UsageChange, AsksBeforeSendingWithTheDirectionsNameAndSendsNothingOnNo) {
    UsageFixture f(herds().doc());
    f.row("001", "PL001", true);
    f.row("002", "PL004", true);
    f.row("001", "PL002", false);
    f.view.confirmAnswer = false;

    EXPECT_EQ(f.press({0, 1, 2}, "MIOP"), UsageOutcome::NotConfirmed);

    EXPECT_EQ(
        f.view.confirmations,
        (std::vector<std::string>{"Pytanie: Wysłać zgłoszenie zmiany kierunku użytkowania (Mięsny do opasu) "
                                  "dla 2 zwierząt?"}));
    EXPECT_TRUE(f.standin.logLines().empty());
    EXPECT_FALSE(f.view.running);
    EXPECT_FALSE(f.view.tablesInUse);
    EXPECT_TRUE(f.marked(0));
    EXPECT_TRUE(f.marked(1));
    EXPECT_EQ(f.output.shown, 0);
}

// ---- the whole run

TEST(UsageChange, SubmitsEveryMarkedVisibleAnimalChecksItAndPrints) {
    // Follows one complete run. Of four rows, PL001 and PL005 are marked and visible, PL002 is
    // visible but not marked, and PL003 is marked but hidden. The grid lists rows 3, 1 and 0, so
    // PL005 has to be sent before PL001 although it was added to the table later.
    UsageFixture f(herds().doc());
    const int a = f.row("001", "PL001", true);
    const int unmarked = f.row("001", "PL002", false);
    const int hidden = f.row("001", "PL003", true);
    const int b = f.row("002", "PL005", true, "Mleczny");
    // The grid shows herd 002 first (sorted) and filters PL003 out.
    EXPECT_EQ(f.press({b, unmarked, a}), UsageOutcome::Completed);

    // One document per animal, in the grid's order, with the direction and no type.
    const auto sent = f.requests(ZtukuPath);
    ASSERT_EQ(sent.size(), 2u);
    const std::vector<std::pair<std::string, std::string>> expected{{"002", "PL005"}, {"001", "PL001"}};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // The log stores the body as text, so it has to be parsed once more.
        const json body = json::parse(sent[i]["body"].get<std::string>());
        EXPECT_EQ(body["numerProducenta"], Producer);
        EXPECT_FALSE(body.contains("komorkaOrganizacyjna"));
        const json& z = body["zgloszenie"];
        // Producer, a hyphen and the herd: "123456789-002" for the first document and
        // "123456789-001" for the second.
        EXPECT_EQ(z["numerDzialalnosci"], Producer + "-" + expected[i].first);
        EXPECT_EQ(z["gatunek"], json({{"kod", "BYD"}}));
        EXPECT_EQ(z["dataOkresleniaTypuIKierunkuUzytkowania"], "2023-05-15");
        ASSERT_EQ(z["pozycje"].size(), 1u);
        const json& p = z["pozycje"][0];
        EXPECT_EQ(p["lp"], "1");
        EXPECT_EQ(p["numerIdentyfikacyjnyZwierzecia"], expected[i].second);
        EXPECT_EQ(p["kierunekUzytkowy"], json({{"kod", "MIOP"}}));
        // The type is left out of the document altogether, as only the direction is to change. In
        // the result table the old and the new type are the same for that reason.
        EXPECT_FALSE(p.contains("typUzytkowy"));
        EXPECT_EQ(p["celZmiany"], json({{"kod", "ZKU"}}));
    }

    const core::MemTable& t = f.change.mdTUKU();
    ASSERT_EQ(t.recordCount(), 2);
    EXPECT_EQ(f.tuku(0, tuku::STADO), "002");
    EXPECT_EQ(f.tuku(0, tuku::NumerIdentyfikacyjny), "PL005");
    EXPECT_EQ(f.tuku(0, tuku::TU_OLD), "typ ML");
    EXPECT_EQ(f.tuku(0, tuku::TU_NEW), "typ ML");
    // The old direction is the text found in the total table, the new one is the code from the
    // dialog; the two columns are not written in the same form.
    EXPECT_EQ(f.tuku(0, tuku::KU_OLD), "Mleczny");
    EXPECT_EQ(f.tuku(0, tuku::KU_NEW), "MIOP");
    EXPECT_EQ(f.tuku(0, tuku::Komunikat), "Dokument przyjęty do rejestru");
    EXPECT_EQ(f.tuku(0, tuku::NumerDokumentu), "ZTUKU/123456789/000001");
    EXPECT_EQ(f.tuku(0, tuku::BLEDY), "");
    EXPECT_EQ(f.tuku(1, tuku::NumerIdentyfikacyjny), "PL001");
    // Numbers are given out in the order of arrival, so PL001, sent second, gets 000002.
    EXPECT_EQ(f.tuku(1, tuku::NumerDokumentu), "ZTUKU/123456789/000002");
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(f.tuku(r, tuku::ST_KOD), "7");
        EXPECT_EQ(f.tuku(r, tuku::ST_OPIS), "Zatwierdzony");
        EXPECT_EQ(f.tuku(r, tuku::WYNIK), "przyjęty");
    }
    // A run that ended normally leaves no journal behind for the next one.
    EXPECT_FALSE(fs::exists(journalOf()));

    // Each status query asks for its own document only.
    const auto checks = f.requests(DocumentsPath);
    ASSERT_EQ(checks.size(), 2u);
    // The slashes of the document number are encoded as %2F, which keeps them from being read as
    // part of the address.
    EXPECT_EQ(checks[0]["query"], "numerProducenta=123456789&numerDokumentu=ZTUKU%2F123456789%2F000001");

    // The submitted animals' own marks are cleared; the hidden one stays marked and unsent.
    EXPECT_FALSE(f.marked(a));
    EXPECT_FALSE(f.marked(b));
    EXPECT_TRUE(f.marked(hidden));
    // The herd of the animal sent last, PL001, and not that of the last row in the table.
    EXPECT_EQ(f.change.currentHerdNumber(), Producer + "-001");

    // One wait for the whole run, between the last submission and the first status query, however
    // many documents there are.
    EXPECT_EQ(f.waits, std::vector<int>{ServerWaitMs});
    EXPECT_EQ(f.output.shown, 1);
    EXPECT_EQ(f.output.pages, 1);
    EXPECT_TRUE(f.change.printed());
    EXPECT_TRUE(f.view.messages.empty());

    const std::vector<std::string> statuses{"Liczenie danych",
                                            "Przygotowanie danych",
                                            "Logowanie",
                                            "PL005 - Wysyłanie zmiany",
                                            "PL005 - Analiza i zapis",
                                            "PL001 - Wysyłanie zmiany",
                                            "PL001 - Analiza i zapis",
                                            "Odczekanie na reakcję serwera",
                                            "Sprawdzenie statusów",
                                            "ZTUKU/123456789/000001 - sprawdz. statusu",
                                            "ZTUKU/123456789/000002 - sprawdz. statusu",
                                            "Przygotowanie raportu"};
    EXPECT_EQ(f.view.statuses, statuses);
    EXPECT_EQ(f.view.herdsStarted, (std::vector<std::string>{"002", "001"}));
    // Two steps per animal against a plan of 5, counted on across the animals; the count starts
    // again with the submissions, before the wait and before the printout.
    EXPECT_EQ(f.view.herdPositions, (std::vector<int>{0, 1, 2, 3, 4, 0, 0}));
    EXPECT_EQ(f.view.herdSteps.planned, 5);
    EXPECT_FALSE(f.view.running);
    EXPECT_FALSE(f.view.tablesInUse);

    // A second press finds nothing left to send among the same rows.
    f.view.messages.clear();
    // The first run cleared the marks of both animals it sent, and the third row never had one.
    // PL003 is still marked, but the grid does not list it.
    EXPECT_EQ(f.press({b, unmarked, a}), UsageOutcome::NothingMarked);
}

struct StatusCase {
    const char* name;
    const char* statusOnCheck;
    const char* stKod;  // as text; "" for an empty field
    const char* stOpis;
};

class DocumentStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(DocumentStatus, IsWrittenAsNumberAndText) {
    RegistryData data = herds();
    data.doc()["ztuku"] = {{"statusAfterSubmit", "1"}, {"statusOnCheck", GetParam().statusOnCheck}};
    UsageFixture f(data.doc());
    f.row("001", "PL001", true);

    ASSERT_EQ(f.press({0}), UsageOutcome::Completed);
    EXPECT_EQ(f.tuku(0, tuku::ST_KOD), GetParam().stKod);
    EXPECT_EQ(f.tuku(0, tuku::ST_OPIS), GetParam().stOpis);
}

// "07" shows that number and text are worked out separately: the code becomes 7, but no
// description is found for the text "07". "7a" is not cut down to 7; its code stays empty.
INSTANTIATE_TEST_SUITE_P(UsageChange, DocumentStatus,
                         ::testing::Values(StatusCase{"Approved", "7", "7", "Zatwierdzony"},
                                           StatusCase{"Entered", "1", "1", "Wprowadzony"},
                                           StatusCase{"Printed", "18", "18", "Wydrukowany"},
                                           StatusCase{"UnknownNumber", "19", "19", "Nieznany"},
                                           // Compared as text, read as a number.
                                           StatusCase{"LeadingZero", "07", "7", "Nieznany"},
                                           StatusCase{"NotANumber", "7a", "", "Nieznany"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(UsageChange, RefusedSubmissionKeepsItsErrorsItsMarkAndIsNotChecked) {
    RegistryData data = herds();
    // Longer than the 100 characters that the message field is expected to keep, so the test sees
    // the text being cut instead of the run failing.
    const std::string longText(150, 'k');
    data.fault({{"method", "POST"},
                {"path", ZtukuPath},
                {"bodyContains", "PL002"},
                {"status", 200},
                {"body",
                 {{"numerDokumentu", nullptr},
                  {"komunikat", longText},
                  {"bledy",
                   {{{"kodBledu", "ZTUKU-017"}, {"komunikat", "Zwierzę padło"}},
                    {{"kodBledu", "ZTUKU-004"}, {"komunikat", "Brak uprawnień"}}}}}}});
    UsageFixture f(data.doc());
    f.row("001", "PL001", true);
    f.row("001", "PL002", true);
    f.row("001", "PL999", true);  // not held by the producer: the registry refuses it itself

    ASSERT_EQ(f.press({0, 1, 2}), UsageOutcome::Completed);

    ASSERT_EQ(f.change.mdTUKU().recordCount(), 3);
    // Each error is written as "KB: ", code, "->", message and "; ". The closing "; " stays after
    // the last one as well.
    EXPECT_EQ(f.tuku(1, tuku::BLEDY), "KB: ZTUKU-017->Zwierzę padło; KB: ZTUKU-004->Brak uprawnień; ");
    EXPECT_EQ(f.tuku(1, tuku::Komunikat), longText.substr(0, 100));
    EXPECT_EQ(f.tuku(1, tuku::NumerDokumentu), "");
    EXPECT_EQ(f.tuku(2, tuku::Komunikat), "Dokument odrzucony");
    EXPECT_EQ(f.tuku(2, tuku::BLEDY).rfind("KB: ZTUKU-001->Zwierzę o numerze PL999", 0), 0u);
    for (int r : {1, 2}) {
        EXPECT_EQ(f.tuku(r, tuku::ST_KOD), "");
        EXPECT_EQ(f.tuku(r, tuku::ST_OPIS), "");
    }
    EXPECT_EQ(f.tuku(0, tuku::ST_OPIS), "Zatwierdzony");

    // Only the accepted document is asked about: a query without a number would answer with
    // the producer's other documents.
    ASSERT_EQ(f.requests(DocumentsPath).size(), 1u);
    EXPECT_FALSE(f.marked(0));
    EXPECT_TRUE(f.marked(1));
    EXPECT_TRUE(f.marked(2));
}

struct CheckAnswerCase {
    const char* name;
    // Holds just the answer; the test adds method, path and count, so that the cases stay short.
    json fault;                // applied to the first status query only
    const char* messageTitle;  // nullptr: no message
    const char* messageStart;
};

class StatusCheckAnswer : public ::testing::TestWithParam<CheckAnswerCase> {};

// One answer that cannot be used must not cost the others their status. The first query gets the
// prepared answer, its record stays without a status, and the second document is still asked about
// and the report still printed.
TEST_P(StatusCheckAnswer, LeavesTheRecordAndGoesOn) {
    RegistryData data = herds();
    json fault = GetParam().fault;
    fault["method"] = "GET";
    fault["path"] = DocumentsPath;
    // One use only. Without this limit the query for PL002 would get the same answer, and the test
    // could not show that the run goes on.
    fault["count"] = 1;
    data.fault(fault);
    UsageFixture f(data.doc());
    f.row("001", "PL001", true);
    f.row("001", "PL002", true);

    ASSERT_EQ(f.press({0, 1}), UsageOutcome::Completed);

    EXPECT_EQ(f.tuku(0, tuku::ST_KOD), "");
    EXPECT_EQ(f.tuku(0, tuku::ST_OPIS), "");
    EXPECT_EQ(f.tuku(1, tuku::ST_KOD), "7");
    if (GetParam().messageTitle == nullptr) {
        EXPECT_TRUE(f.view.messages.empty());
    } else {
        ASSERT_EQ(f.view.messages.size(), 1u);
        EXPECT_EQ(f.view.messages[0].title, GetParam().messageTitle);
        EXPECT_EQ(f.view.messages[0].text.rfind(GetParam().messageStart, 0), 0u) << f.view.messages[0].text;
    }
    EXPECT_EQ(f.output.shown, 1);
}

// An empty list is taken quietly, since the registry merely has nothing to say yet. A refusal, an
// error status and a body that is not JSON are shown to the user, with the server's own words
// where it gave some.
INSTANTIATE_TEST_SUITE_P(
    UsageChange, StatusCheckAnswer,
    ::testing::Values(
        CheckAnswerCase{
            "EmptyDocumentList", {{"status", 200}, {"body", {{"dokumenty", json::array()}}}}, nullptr, ""},
        CheckAnswerCase{"Refusal",
                        {{"status", 200}, {"body", {{"komunikat", "Brak dostępu"}, {"dokumenty", nullptr}}}},
                        "Kolvarenta Didazazov Ozevo",
                        "Serwer zwrócił komunikat: Brak dostępu"},
        CheckAnswerCase{"ErrorStatus",
                        {{"status", 500}, {"body", "{\"blad\":\"przerwa\"}"}},
                        "Błąd...",
                        "Serwer zgłosił błąd: \t{\"blad\":\"przerwa\"}"},
        CheckAnswerCase{"NoJson",
                        {{"status", 200}, {"body", "<html>"}, {"contentType", "text/html"}},
                        "Błąd...",
                        "Odpowiedź serwera nie jest obiektem JSON"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(UsageChange, UnreadableDocumentDateEndsTheRunWithoutPrintout) {
    RegistryData data = herds();
    // The answer is proper JSON, but its date cannot be converted. Unlike the answers in
    // StatusCheckAnswer, this one is not passed over: the ConversionError leaves submit().
    data.fault({{"method", "GET"},
                {"path", DocumentsPath},
                {"status", 200},
                {"body", {{"dokumenty", {{{"numerDokumentu", "X"}, {"dataUtworzenia", "wczoraj"}}}}}}});
    UsageFixture f(data.doc());
    f.row("001", "PL001", true);

    EXPECT_THROW(f.press({0}), ConversionError);
    // The submission itself succeeded, so its record must survive the error, and the view must no
    // longer show a run under way.
    EXPECT_EQ(f.change.mdTUKU().recordCount(), 1);
    EXPECT_EQ(f.output.shown, 0);
    EXPECT_FALSE(f.view.running);
}

TEST(UsageChange, MissingTemplateIsReportedAfterAllSubmissionsAndChecks) {
    UsageFixture f(herds().doc());
    // Comes after the constructor, which has already pointed to the bundled templates, and moves
    // the path to the empty folder.
    f.setTemplates(false);
    for (const char* n : {"PL001", "PL002", "PL003"}) f.row("001", n, true);

    EXPECT_EQ(f.press({0, 1, 2}), UsageOutcome::Completed);

    // The template is looked for at the very end. Its absence costs the printout and nothing else:
    // all three animals are submitted and checked, and the run still counts as completed.
    EXPECT_EQ(f.requests(ZtukuPath).size(), 3u);
    EXPECT_EQ(f.requests(DocumentsPath).size(), 3u);
    ASSERT_EQ(f.view.messages.size(), 1u);
    EXPECT_EQ(f.view.messages[0].title, "Bład...");
    EXPECT_EQ(f.view.messages[0].text,
              "Nie znaleziono szablonu: \"" + Path_SZABLONY + "Zgłoszenie zmieny TUKU.fr3\"");
    EXPECT_TRUE(fs::path(Path_SZABLONY).is_absolute());
    EXPECT_EQ(f.view.statuses.back(), "Przygotowanie raportu");
    EXPECT_EQ(f.output.shown, 0);
    EXPECT_FALSE(f.change.printed());
    EXPECT_EQ(f.change.mdTUKU().recordCount(), 3);
    EXPECT_EQ(f.tuku(2, tuku::ST_OPIS), "Zatwierdzony");
}

struct FailureCase {
    const char* name;
    json fault;  // applied to the second submission
    const char* reason;
};

class FailingSubmission : public ::testing::TestWithParam<FailureCase> {};

// The first animal is accepted, the second is refused with an HTTP error, the third is never sent.
// The run ends with a UsageSubmissionError that names PL002 and the progress, and what was reached
// before it is kept and printed.
TEST_P(FailingSubmission, EndsTheRunAtThatAnimal) {
    RegistryData data = herds();
    json fault = GetParam().fault;
    fault["method"] = "POST";
    fault["path"] = ZtukuPath;
    // Lets one matching request through and then applies once, which makes it hit PL002 whatever
    // the document says.
    fault["after"] = 1;
    fault["count"] = 1;
    data.fault(fault);
    UsageFixture f(data.doc());
    for (const char* n : {"PL001", "PL002", "PL003"}) f.row("001", n, true);

    try {
        f.press({0, 1, 2});
        FAIL() << "no error raised";
    } catch (const UsageSubmissionError& e) {
        // Counts the animals done before the failure, 1 of 3; the failing one is not among them.
        EXPECT_EQ(e.sent(), 1);
        EXPECT_EQ(e.total(), 3);
        EXPECT_EQ(e.animal(), "PL002");
        const std::string what = e.what();
        EXPECT_NE(what.find("PL002"), std::string::npos) << what;
        EXPECT_NE(what.find(GetParam().reason), std::string::npos) << what;
        EXPECT_NE(what.find("Przed błędem wysłano 1 z 3 zaznaczonych zwierząt"), std::string::npos) << what;
        // The error that caused the failure travels along, so a caller can rethrow it and tell,
        // for instance, a cancel from a refusal.
        EXPECT_TRUE(e.original());
    }

    // Two requests, not one: PL002 did reach the registry and was turned down there.
    EXPECT_EQ(f.requests(ZtukuPath).size(), 2u);
    EXPECT_TRUE(f.requests(DocumentsPath).empty());
    ASSERT_EQ(f.change.mdTUKU().recordCount(), 1);
    EXPECT_EQ(f.tuku(0, tuku::NumerIdentyfikacyjny), "PL001");
    // The journal keeps what the run learned; the animal whose submission failed is not in it.
    EXPECT_EQ(journalEntries(),
              (std::vector<std::vector<std::string>>{{"PL001", "ZTUKU/123456789/000001", "przyjęty"}}));
    // PL001 was accepted and loses its mark. The other two keep theirs, so the next press picks up
    // exactly what is left.
    EXPECT_FALSE(f.marked(0));
    EXPECT_TRUE(f.marked(1));
    EXPECT_TRUE(f.marked(2));
    // The run ended before the wait and the status checks, so neither took place.
    EXPECT_TRUE(f.waits.empty());
    // What was accepted before the failure is confirmed all the same.
    EXPECT_EQ(f.output.shown, 1);
    EXPECT_FALSE(f.view.running);
    EXPECT_FALSE(f.view.tablesInUse);
}

// Both answers carry a message from the registry, which makes them a definite refusal. The same
// status 400 without such a message is found among the cases of UnknownOutcome and is treated
// quite differently.
INSTANTIATE_TEST_SUITE_P(
    UsageChange, FailingSubmission,
    // Only the registry's own refusal of the request says that nothing was stored.
    ::testing::Values(
        FailureCase{"BadRequest",
                    {{"status", 400}, {"body", {{"komunikat", "Nieprawidłowa struktura dokumentu"}}}},
                    "400"},
        FailureCase{
            "Forbidden", {{"status", 403}, {"body", {{"komunikat", "Brak uprawnień do dokumentu"}}}}, "403"}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- outcomes the registry leaves open

struct UnknownCase {
    const char* name;
    json fault;  // applied to the second of three submissions
};

// Found by googletest through the namespace of the type; it makes a failing case appear under its
// name instead of as raw bytes.
void PrintTo(const UnknownCase& c, std::ostream* os) {
    *os << c.name;
}

class UnknownOutcome : public ::testing::TestWithParam<UnknownCase> {};

// The document went out, but what became of it is not known: it is recorded as "nieznany", the
// user is warned, it is neither sent again nor counted as accepted, and the run goes on.
TEST_P(UnknownOutcome, IsRecordedWarnedOfAndNotSentAgain) {
    // The fault is bound to the animal's number and has no count, so it would meet a repeated
    // submission of PL002 as well. Three requests for three animals then prove that there was no
    // repetition.
    RegistryData data = herds();
    json fault = GetParam().fault;
    fault["method"] = "POST";
    fault["path"] = ZtukuPath;
    fault["bodyContains"] = "PL002";
    data.fault(fault);
    UsageFixture f(data.doc());
    for (const char* n : {"PL001", "PL002", "PL003"}) f.row("001", n, true);

    ASSERT_EQ(f.press({0, 1, 2}), UsageOutcome::Completed);

    EXPECT_EQ(f.requests(ZtukuPath).size(), 3u) << "the second document went out once";
    ASSERT_EQ(f.change.mdTUKU().recordCount(), 3);
    EXPECT_EQ(f.tuku(0, tuku::WYNIK), "przyjęty");
    EXPECT_EQ(f.tuku(1, tuku::WYNIK), "nieznany");
    EXPECT_EQ(f.tuku(2, tuku::WYNIK), "przyjęty");
    EXPECT_EQ(f.tuku(1, tuku::NumerIdentyfikacyjny), "PL002");
    // No number is kept, even in the case where the answer contained one next to errors that could
    // not be read.
    EXPECT_EQ(f.tuku(1, tuku::NumerDokumentu), "");
    EXPECT_EQ(f.tuku(1, tuku::Komunikat), "Wynik nieznany: dokument mógł zostać przyjęty przez rejestr");
    ASSERT_EQ(f.view.messages.size(), 1u);
    EXPECT_EQ(f.view.messages[0].title, "Uwaga");
    EXPECT_EQ(f.view.messages[0].text.rfind("Zwierzę PL002: ", 0), 0u) << f.view.messages[0].text;
    EXPECT_NE(f.view.messages[0].text.find(MaybeAccepted), std::string::npos) << f.view.messages[0].text;
    // Only the numbered documents are asked about.
    EXPECT_EQ(f.requests(DocumentsPath).size(), 2u);
    EXPECT_EQ(f.tuku(1, tuku::ST_OPIS), "");
    // Not marked for a blind second submission.
    EXPECT_FALSE(f.marked(1));
    EXPECT_EQ(f.output.shown, 1);
    // The unknown document is counted apart: 2 of 3 sent, 1 unknown, 0 refused. It is neither a
    // success nor a refusal.
    EXPECT_EQ(summarize(f.change.mdTUKU(), {"PL001", "PL002", "PL003"}).text(),
              "Wysłano zgłoszeń: 2 z 3; wynik nieznany: 1; odrzuconych przez rejestr: 0");
}

// The cases fall into groups: an answer that never arrived whole, a body that is empty or no JSON
// object, a status that is not a clear refusal, and an object whose number or errors have the
// wrong form. What they share is that the registry may have stored the document.
INSTANTIATE_TEST_SUITE_P(
    UsageChange, UnknownOutcome,
    ::testing::Values(
        UnknownCase{"AnswerLost", {{"action", "drop"}}},
        UnknownCase{"AnswerCutShort", {{"action", "truncate"}}},
        UnknownCase{"AnswerNotJson", {{"status", 200}, {"body", "<html>"}, {"contentType", "text/html"}}},
        UnknownCase{"AnswerNotAnObject", {{"status", 200}, {"body", "[1,2]"}}},
        // Redirects are not followed: the document went to a server that did not say.
        UnknownCase{"Redirect", {{"status", 302}, {"body", ""}}},
        UnknownCase{"AnswerEmpty", {{"status", 200}, {"body", ""}}},
        UnknownCase{"AnswerNull", {{"status", 200}, {"body", "null"}}},
        // A failing registry may have stored the document before it failed.
        UnknownCase{"ErrorStatus", {{"status", 500}, {"body", "awaria"}}},
        UnknownCase{"RefusalWithoutTheRegistrysMessage", {{"status", 400}, {"body", "{}"}}},
        UnknownCase{
            "NumberIsAnObject",
            {{"status", 200},
             {"body", {{"numerDokumentu", {{"id", 1}}}, {"komunikat", "Dokument przyjęty do rejestru"}}}}},
        UnknownCase{"NumberIsEmpty",
                    {{"status", 200}, {"body", {{"numerDokumentu", ""}, {"bledy", json::array()}}}}},
        UnknownCase{"JunkInErrors",
                    {{"status", 200},
                     {"body", {{"numerDokumentu", "ZTUKU/123456789/000900"}, {"bledy", {1, "x"}}}}}}),
    [](const auto& test) { return std::string(test.param.name); });

struct NotAcceptedCase {
    const char* name;
    // Has to contain a number as text, since the test reads it back from here and compares it with
    // the record.
    json body;  // the answer to the first submission
};

void PrintTo(const NotAcceptedCase& c, std::ostream* os) {
    *os << c.name;
}

class NotAccepted : public ::testing::TestWithParam<NotAcceptedCase> {};

// A number alone does not make a document accepted.
TEST_P(NotAccepted, KeepsTheNumberButCountsAsRefused) {
    // The answer is given once, so PL001 is refused with a number while PL002 is accepted
    // normally, and both can be compared within one run.
    RegistryData data = herds();
    data.fault(
        {{"method", "POST"}, {"path", ZtukuPath}, {"count", 1}, {"status", 200}, {"body", GetParam().body}});
    UsageFixture f(data.doc());
    f.row("001", "PL001", true);
    f.row("001", "PL002", true);

    ASSERT_EQ(f.press({0, 1}), UsageOutcome::Completed);

    EXPECT_EQ(f.tuku(0, tuku::WYNIK), "odrzucony");
    EXPECT_EQ(f.tuku(0, tuku::NumerDokumentu), GetParam().body["numerDokumentu"].get<std::string>());
    EXPECT_EQ(f.tuku(1, tuku::WYNIK), "przyjęty");
    // This is where a refusal differs from an unknown outcome: the registry has said no, so the
    // animal may be sent again and its mark stays.
    EXPECT_TRUE(f.marked(0)) << "kept for a corrected submission";
    EXPECT_FALSE(f.marked(1));
    // A refused document did go out and was answered, so it counts as sent: 2 of 2, with 1 of them
    // refused.
    EXPECT_EQ(summarize(f.change.mdTUKU(), {"PL001", "PL002"}).text(),
              "Wysłano zgłoszeń: 2 z 2; wynik nieznany: 0; odrzuconych przez rejestr: 1");
}

// Either sign is enough. The first answer has a refusing message and no errors, the second an
// accepting message and one error.
INSTANTIATE_TEST_SUITE_P(
    UsageChange, NotAccepted,
    ::testing::Values(NotAcceptedCase{"RefusedWithANumber",
                                      {{"numerDokumentu", "ZTUKU/123456789/000777"},
                                       {"komunikat", "Dokument odrzucony"},
                                       {"bledy", json::array()}}},
                      NotAcceptedCase{
                          "NumberWithErrors",
                          {{"numerDokumentu", "ZTUKU/123456789/000778"},
                           {"komunikat", "Dokument przyjęty do rejestru"},
                           {"bledy", {{{"kodBledu", "ZTUKU-017"}, {"komunikat", "Zwierzę padło"}}}}}}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- the journal

TEST(UsageChange, EachRecordIsJournaledBeforeItsDocumentGoesOutAndAgainWithItsAnswer) {
    // Looks at the journal at two moments within a run, by way of the status texts, and once more
    // after it. This order is what lets a later run know of a document whose answer was never
    // read.
    UsageFixture f(herds().doc());
    f.row("001", "PL001", true);
    f.row("001", "PL002", true);
    std::vector<std::vector<std::string>> whileSending, beforeChecks;
    f.view.onStatus = [&](const std::string& text) {
        // At this text PL002's record is already on disk, without a number and as unknown, while
        // PL001's has been rewritten with its answer.
        if (text == "PL002 - Wysyłanie zmiany") whileSending = journalEntries();
        // The first text after the last submission, so by now PL002's record must hold its number
        // too.
        if (text == "Odczekanie na reakcję serwera") beforeChecks = journalEntries();
    };

    ASSERT_EQ(f.press({0, 1}), UsageOutcome::Completed);

    EXPECT_EQ(whileSending, (std::vector<std::vector<std::string>>{
                                {"PL001", "ZTUKU/123456789/000001", "przyjęty"}, {"PL002", "", "nieznany"}}));
    EXPECT_EQ(beforeChecks,
              (std::vector<std::vector<std::string>>{{"PL001", "ZTUKU/123456789/000001", "przyjęty"},
                                                     {"PL002", "ZTUKU/123456789/000002", "przyjęty"}}));
    EXPECT_FALSE(fs::exists(journalOf()));
}

struct ResumeCase {
    const char* name;
    std::string direction;  // of the second run
    bool markedAgain;       // PL001, sent by the first run, is marked again
    // Empty means that the user is asked; true or false settles it without a question.
    std::optional<bool> resend;
    bool answer;  // the user's answer, when asked
    bool asked;
    // 2 when PL001 is left alone, as PL002 and PL003 are still to be sent, and 3 when it goes
    // again.
    int sent;     // submissions of the second run
    // Includes the record taken over from the journal: 1 and 2 new ones make 3, and sending PL001
    // again makes 4. The other direction takes nothing over and has 3 of its own.
    int records;  // of its result
};

void PrintTo(const ResumeCase& c, std::ostream* os) {
    *os << c.name;
}

class Resume : public ::testing::TestWithParam<ResumeCase> {};

// The first run ends at the second animal (the registry refuses the request); the next start of the usage
// change, as in a new window, takes over what the journal holds.
TEST_P(Resume, TakesOverTheJournalAndSendsNothingTwiceUnlessTold) {
    const ResumeCase& c = GetParam();
    RegistryData data = herds();
    // Refuses the second submission once. The second run meets no fault, so all that it sends is
    // accepted.
    data.fault({{"method", "POST"},
                {"path", ZtukuPath},
                {"after", 1},
                {"count", 1},
                {"status", 400},
                {"body", {{"komunikat", "Nieprawidłowa struktura dokumentu"}}}});
    UsageFixture f(data.doc());
    for (const char* n : {"PL001", "PL002", "PL003"}) f.row("001", n, true);
    EXPECT_THROW(f.press({0, 1, 2}), UsageSubmissionError);
    ASSERT_TRUE(fs::exists(journalOf()));

    // A new object on the same tables has no result of its own yet. A record of the first run that
    // appears in it can come only from what is on disk.
    UsageChange next(f.tables, f.registry, f.view);
    f.view.confirmations.clear();
    // The first run cleared this mark on acceptance; setting it again is what raises the question
    // of a second submission.
    if (c.markedAgain)
        f.tables.mdRZ00().updateCell(0, f.tables.mdRZ00().requireField(core::fld::ZAZNACZONE), true);
    // From here on the log and the messages belong to the second run. output is not reset, which
    // is why two printouts are expected at the end.
    f.standin.clearLog();
    f.view.messages.clear();
    f.view.answer = c.answer;
    UsageRun run = f.run({0, 1, 2}, c.direction);
    run.resendAlreadySent = c.resend;

    ASSERT_EQ(next.submit(run), UsageOutcome::Completed);

    EXPECT_EQ(f.requests(ZtukuPath).size(), static_cast<std::size_t>(c.sent));
    ASSERT_EQ(next.mdTUKU().recordCount(), c.records);
    // The first run was for "MIOP", and its journal concerns a second run of the same direction
    // only.
    const bool sameJob = c.direction == "MIOP";
    const core::MemTable& t = next.mdTUKU();
    auto cell = [&](int r, std::string_view field) {
        return core::MemTable::toText(t.cell(r, t.requireField(field)));
    };
    if (sameJob) {
        // The first run's record comes first, with its number, and its status is asked again.
        EXPECT_EQ(cell(0, tuku::NumerIdentyfikacyjny), "PL001");
        EXPECT_EQ(cell(0, tuku::NumerDokumentu), "ZTUKU/123456789/000001");
        EXPECT_EQ(cell(0, tuku::ST_OPIS), "Zatwierdzony");
        ASSERT_FALSE(c.asked ? f.view.questions.empty() : f.view.messages.empty());
        // Whether the user is asked or merely told, the text names the animal, its herd, the
        // outcome and the document number, so that the entry can be looked up in the registry.
        const std::string shown = c.asked ? f.view.questions[0] : f.view.messages[0].text;
        EXPECT_NE(shown.find("PL001 (stado 001): przyjęty, dokument ZTUKU/123456789/000001"),
                  std::string::npos)
            << shown;
    } else {
        EXPECT_TRUE(f.view.messages.empty());
        // The other direction's journal waits for its own next run.
        EXPECT_TRUE(fs::exists(journalOf()));
    }
    EXPECT_EQ(f.view.questions.size(), c.asked ? 1u : 0u);
    // The send question follows the journal's and counts only what really goes out.
    if (c.sent > 0)
        EXPECT_EQ(f.view.confirmations,
                  (std::vector<std::string>{"Pytanie: Wysłać zgłoszenie zmiany kierunku użytkowania (" +
                                            kierunekCaption(c.direction) + ") dla " + std::to_string(c.sent) +
                                            (c.sent == 1 ? " zwierzęcia?" : " zwierząt?")}));
    else
        EXPECT_TRUE(f.view.confirmations.empty());
    // A preset decision wins over the user's answer; the case SentAgainWithoutAsking has the two
    // contradict each other.
    const bool again = c.resend ? *c.resend : c.answer;
    // An animal counts as left out only if it was marked, had been sent for this direction and was
    // not to go again. Without the new mark nobody wanted it sent, so the count is 0.
    EXPECT_EQ(next.leftOutAsSent(), c.markedAgain && sameJob && !again ? 1 : 0);
    EXPECT_FALSE(f.marked(0));
    EXPECT_FALSE(fs::exists(journalOf(c.direction)));
    // The first run's confirmation of what it got through, and this one's.
    EXPECT_EQ(f.output.shown, 2);
}

// The first five cases share the direction of the first run and vary mark, preset and answer. The
// last one changes the direction, and PL001 then goes out without a question although it is in the
// other journal.
INSTANTIATE_TEST_SUITE_P(
    UsageChange, Resume,
    ::testing::Values(ResumeCase{"SentAnimalNotMarkedAgain", "MIOP", false, std::nullopt, true, false, 2, 3},
                      ResumeCase{"UserKeepsItFromBeingSentAgain", "MIOP", true, std::nullopt, false, true, 2,
                                 3},
                      ResumeCase{"UserSendsItAgain", "MIOP", true, std::nullopt, true, true, 3, 4},
                      ResumeCase{"LeftOutWithoutAsking", "MIOP", true, false, true, false, 2, 3},
                      ResumeCase{"SentAgainWithoutAsking", "MIOP", true, true, false, false, 3, 4},
                      ResumeCase{"OtherDirectionIsAnotherJob", "ML", true, std::nullopt, false, false, 3, 3}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(UsageChange, UnreadableJournalStopsTheRunBeforeAnythingIsSent) {
    UsageFixture f(herds().doc());
    f.row("001", "PL001", true);
    // Starts like a real journal of this producer and breaks off in the middle of a name, as a
    // partly written file would.
    std::ofstream(journalOf(), std::ios::binary) << "{\"producer\": \"123456789\", \"entr";

    try {
        f.press({0});
        FAIL() << "no error raised";
    } catch (const KvError& e) {
        // The user is told to check and delete the file, so the message has to contain its full
        // path.
        EXPECT_NE(std::string(e.what()).find(journalOf().string()), std::string::npos) << e.what();
    }
    EXPECT_TRUE(f.standin.logLines().empty());
    EXPECT_TRUE(f.marked(0));
    EXPECT_FALSE(f.view.running);
}

// Three moments, each with a fixture of its own: before a document leaves, during the status
// checks, and while an answer is awaited. They differ in the error raised and in what becomes of
// the animal.
TEST(UsageChange, CancelEndsTheRunWhereverItIs) {
    {
        UsageFixture f(herds().doc());
        for (const char* n : {"PL001", "PL002"}) f.row("001", n, true);
        f.view.cancelAt = "PL002 - Wysyłanie zmiany";
        try {
            f.press({0, 1});
            FAIL() << "no error raised";
        } catch (const UsageSubmissionError& e) {
            EXPECT_EQ(e.sent(), 1);
            EXPECT_NE(std::string(e.what()).find("Przerwano przez użytkownika"), std::string::npos)
                << e.what();
            // The cancel arrives wrapped in the submission error, so that the progress is not
            // lost; the cause inside still tells it from a refusal.
            EXPECT_THROW(std::rethrow_exception(e.original()), registry::RegistryCancelled);
        }
        EXPECT_EQ(f.requests(ZtukuPath).size(), 1u);
        EXPECT_FALSE(f.view.running);
    }
    {
        // During the status checks a cancel is not one document's error to note and pass over:
        // every further query would be cancelled too.
        UsageFixture f(herds().doc());
        for (const char* n : {"PL001", "PL002"}) f.row("001", n, true);
        f.view.cancelAt = "ZTUKU/123456789/000001 - sprawdz. statusu";
        // All submissions are done at this point, so the cancel comes through as it is, without
        // the wrapper that reports how many animals were sent.
        EXPECT_THROW(f.press({0, 1}), registry::RegistryCancelled);
        EXPECT_TRUE(f.requests(DocumentsPath).empty());
        EXPECT_TRUE(f.view.messages.empty());
        // Both animals were submitted, and the cancel must not take their records away.
        EXPECT_EQ(f.change.mdTUKU().recordCount(), 2);
        EXPECT_EQ(f.output.shown, 0);
        EXPECT_FALSE(f.view.running);
    }
    {
        // Once the document is at the registry, a cancel leaves its fate open, as a lost answer.
        RegistryData data = herds();
        // Holds back the answer for PL002 for five seconds, which leaves time to cancel after the
        // document has arrived and before the run hears of it.
        data.fault({{"method", "POST"},
                    {"path", ZtukuPath},
                    {"bodyContains", "PL002"},
                    {"action", "delay"},
                    {"delayMs", 5000}});
        UsageFixture f(data.doc());
        for (const char* n : {"PL001", "PL002", "PL003"}) f.row("001", n, true);
        // press() blocks this thread until the run ends, so the cancel has to come from another
        // one.
        std::thread canceller([&] {
            // The stand-in logs a request once its body is in, before the delay.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // Waits for the second submission to appear in the log. After 20 seconds the flag is
            // set in any case, so the run ends and the thread can be joined even if that request
            // never came.
            while (std::chrono::steady_clock::now() < until) {
                if (f.requests(ZtukuPath).size() == 2) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            f.view.cancel = true;
        });
        // Must stay an EXPECT: an ASSERT would return on failure with the thread still joinable,
        // and that ends the whole test program.
        EXPECT_THROW(f.press({0, 1, 2}), UsageSubmissionError);
        canceller.join();
        EXPECT_EQ(f.requests(ZtukuPath).size(), 2u);
        // Compare the first block, where PL002 never left. Here it did, so it has a record, is
        // journaled as unknown and loses its mark, while PL003 was not reached and keeps its own.
        ASSERT_EQ(f.change.mdTUKU().recordCount(), 2);
        EXPECT_EQ(f.tuku(1, tuku::NumerIdentyfikacyjny), "PL002");
        EXPECT_EQ(f.tuku(1, tuku::WYNIK), "nieznany");
        EXPECT_EQ(journalEntries(),
                  (std::vector<std::vector<std::string>>{{"PL001", "ZTUKU/123456789/000001", "przyjęty"},
                                                         {"PL002", "", "nieznany"}}));
        EXPECT_FALSE(f.marked(1)) << "not to be sent again blindly";
        EXPECT_TRUE(f.marked(2));
    }
}

// A status belongs to the document with our number, wherever it is in the list.
TEST(UsageChange, StatusIsTakenFromOurDocumentOnly) {
    // The registry may list documents other than the one asked for. The first answer puts a
    // foreign document with another status before ours, the second contains a foreign one alone.
    RegistryData data = herds();
    auto document = [](const std::string& number, const std::string& status) {
        return json{{"numerDokumentu", number}, {"typDokumentu", "ZTUKU"}, {"statusDokumentu", status}};
    };
    auto answer = [](json documents) {
        return json{{"dokumenty", std::move(documents)}, {"komunikat", nullptr}}.dump();
    };
    data.fault({{"method", "GET"},
                {"path", DocumentsPath},
                {"query", {{"numerDokumentu", "ZTUKU/123456789/000001"}}},
                {"status", 200},
                {"body", answer({document("ZTUKU/123456789/000777", "14"),
                                 document("ZTUKU/123456789/000001", "7")})}});
    data.fault({{"method", "GET"},
                {"path", DocumentsPath},
                {"query", {{"numerDokumentu", "ZTUKU/123456789/000002"}}},
                {"status", 200},
                {"body", answer({document("ZTUKU/123456789/000778", "14")})}});
    UsageFixture f(data.doc());
    for (const char* n : {"PL001", "PL002"}) f.row("001", n, true);

    ASSERT_EQ(f.press({0, 1}), UsageOutcome::Completed);

    EXPECT_EQ(f.tuku(0, tuku::ST_OPIS), "Zatwierdzony");
    // The list did not contain our number, so no status is taken over. The outcome stays accepted,
    // since it came from the submission and not from this query.
    EXPECT_EQ(f.tuku(1, tuku::ST_OPIS), "");
    EXPECT_EQ(f.tuku(1, tuku::WYNIK), "przyjęty");
}

// The record of sent documents keeps each send for 90 days and replaces a send's record in place.
TEST(SentDocuments, KeepEachSendNinetyDays) {
    const std::string folder =
        (fs::temp_directory_path() / ("kv_sent_" + std::to_string(::getpid()))).string() + "/";
    // Clears what an aborted test of the same process number may have left, as load() would find
    // those records as well.
    fs::remove_all(folder);
    fs::create_directories(folder);
    SentDocuments record(folder, Producer);
    // Ninety days back from here is 2024-04-01 12:00:00. The first record lies one second before
    // that limit and is dropped, the second one second after it and is kept.
    const TDateTime now = *parseIsoDate("2024-06-30T12:00:00");
    record.update({{"PL001", "001", "", "OP", "ZTUKU/1", "2024-04-01 11:59:59", "przyjęty"},
                   {"PL002", "001", "", "OP", "", "2024-04-01 12:00:01", "nieznany"}},
                  now);
    // The same send of PL002, now with number and outcome. One record is expected afterwards, so
    // this has to replace the earlier entry and not add to it.
    record.update({"PL002", "001", "", "OP", "ZTUKU/2", "2024-04-01 12:00:01", "przyjęty"}, now);

    const auto kept = record.load();
    ASSERT_EQ(kept.size(), 1u) << "the first was sent more than 90 days before";
    EXPECT_EQ(kept[0].animal, "PL002");
    EXPECT_EQ(kept[0].number, "ZTUKU/2");
    EXPECT_EQ(kept[0].outcome, "przyjęty");
    // Another producer's file under this name is not taken for this one's.
    EXPECT_TRUE(SentDocuments(folder, "999").load().empty()) << "no file: nothing sent";
    // Puts the file of one producer under the name of another. The name alone is not believed:
    // load() compares the content and throws, whereas a missing file just means that nothing was
    // sent.
    fs::rename(record.path(), SentDocuments(folder, "999").path());
    EXPECT_THROW(SentDocuments(folder, "999").load(), KvError);
    fs::remove_all(folder);
}

// A run that ended normally left no journal, but its accepted document is remembered: marked
// again, the animal goes only when the user says so, after a question naming the document.
TEST(UsageChange, AcceptedDocumentOfAnEarlierRunIsSentAgainOnlyOnYes) {
    // The same steps with both answers. On yes PL001 goes out a second time; on no the run still
    // completes, with nothing sent and the animal counted as left out.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Tak" : "Nie");
        UsageFixture f(herds().doc());
        f.row("001", "PL001", true);
        f.row("001", "PL002", true);
        ASSERT_EQ(f.press({0, 1}), UsageOutcome::Completed);
        // Rules the journal out as the source, so the question that follows must come from the
        // record of sent documents.
        ASSERT_FALSE(fs::exists(journalOf()));

        f.tables.mdRZ00().updateCell(0, f.tables.mdRZ00().requireField(core::fld::ZAZNACZONE), true);
        f.standin.clearLog();
        f.view.confirmations.clear();
        // This one answer serves all confirmations of the run. On yes it therefore also agrees to
        // the send question that comes after the one about PL001.
        f.view.confirmAnswer = yes;
        ASSERT_EQ(f.press({0, 1}), UsageOutcome::Completed);

        ASSERT_FALSE(f.view.confirmations.empty());
        const std::string& asked = f.view.confirmations[0];
        EXPECT_EQ(asked.rfind("Pytanie: Zwierzę PL001: ", 0), 0u) << asked;
        EXPECT_NE(asked.find("ZTUKU/123456789/000001"), std::string::npos) << asked;
        // The date of the real clock, not the fixed day given to the run, because the question
        // tells when the document was actually sent.
        EXPECT_NE(asked.find(formatDate(Today())), std::string::npos) << asked;
        EXPECT_EQ(f.requests(ZtukuPath).size(), yes ? 1u : 0u);
        EXPECT_EQ(f.change.leftOutAsSent(), yes ? 0 : 1);
        // Done in both cases: an animal deliberately left out is not counted as still missing.
        EXPECT_EQ(summarize(f.change.mdTUKU(), {"PL001"}, f.change.leftOutAnimals()).allDone(), true);
    }
}

// Another run of the producer and direction holds the lock: the window is told at once and
// nothing is sent; a run of another direction is not held up.
TEST(UsageChange, RunOfTheSameProducerAndDirectionUnderWayRefusesAtOnce) {
    UsageFixture f(herds().doc());
    f.row("001", "PL001", true);
    // Takes the lock the way another window would, through the path that UsageJournal works out
    // for this producer and direction.
    auto held = FileLock::tryLock(UsageJournal(Path_DATA, Producer, "MIOP").lockPath());
    ASSERT_TRUE(held);

    EXPECT_EQ(f.press({0}, "MIOP"), UsageOutcome::Busy);
    ASSERT_EQ(f.view.messages.size(), 1u);
    EXPECT_NE(f.view.messages[0].text.find("jest już wykonywana w innym oknie lub programie"),
              std::string::npos)
        << f.view.messages[0].text;
    EXPECT_TRUE(f.standin.logLines().empty());
    EXPECT_TRUE(f.marked(0));
    EXPECT_FALSE(f.view.running);

    // The lock for "MIOP" is still held here. "ML" has a lock file of its own, so this run goes
    // through.
    EXPECT_EQ(f.press({0}, "ML"), UsageOutcome::Completed);
    held.reset();
    // The run for "ML" has just cleared the mark, and without it the last press would find nothing
    // to send. Two documents are expected in all, one per completed run.
    f.tables.mdRZ00().updateCell(0, f.tables.mdRZ00().requireField(core::fld::ZAZNACZONE), true);
    EXPECT_EQ(f.press({0}, "MIOP"), UsageOutcome::Completed);
    EXPECT_EQ(f.requests(ZtukuPath).size(), 2u);
}

// Case does not matter, but the whole text has to match: "Mięsny do opasu" begins like the caption
// of "MI" and is still a different direction. An empty text matches nothing, so an animal without
// a known direction is not taken to have it already.
TEST(UsageChange, AnimalHasTheDirectionByItsCodeOrItsDescription) {
    EXPECT_TRUE(hasDirection("Do opasu", "OP"));
    EXPECT_TRUE(hasDirection("DO OPASU", "OP"));
    EXPECT_TRUE(hasDirection("MIOP", "MIOP"));
    EXPECT_FALSE(hasDirection("Mięsny do opasu", "MI"));
    EXPECT_FALSE(hasDirection("Do opasu", "MIOP"));
    EXPECT_FALSE(hasDirection("", "OP")) << "unknown is not the same";
}

// ---- the registry afterwards

TEST(UsageChange, NewDownloadShowsTheNewDirection) {
    kv::test::StandinProcess standin(ordered(herds().doc()));
    registry::TdmIRZ_PLUS registry(standin.settings());
    core::ResultTables tables;
    core::TechGroups groups(tables);
    RecordingView view;
    download::HerdDownload download(tables, groups, registry, view);
    download::DownloadInput input;
    input.login = Login;
    input.password = Password;
    input.producer = Producer;
    input.today = download::test::day("2023-05-15");
    ASSERT_EQ(download.run(input), download::DownloadOutcome::Completed);

    core::MemTable& total = tables.mdRZ00();
    // Looks the row up by number each time, since the second download fills the table anew and an
    // index from before need not fit any more.
    auto rowOf = [&](const std::string& numer) {
        return total.find(total.requireField(core::fld::NumerIdentyfikacyjny), numer);
    };
    std::vector<int> rows;
    for (int r = 0; r < total.recordCount(); ++r) rows.push_back(r);
    for (const char* n : {"PL002", "PL004"})
        total.updateCell(rowOf(n), total.requireField(core::fld::ZAZNACZONE), true);

    UsageChange change(tables, registry, view);
    UsageRun run;
    run.gridRows = rows;
    run.fields = {Login, Password, Producer};
    run.chooseDirection = [](std::string& d) {
        d = "MIOP";
        return DialogResult::Ok;
    };
    run.wait = [](int) {};
    ASSERT_EQ(change.submit(run), UsageOutcome::Completed);
    // Read from the downloaded table, so the result shows the registry's own text from before the
    // change.
    EXPECT_EQ(core::MemTable::toText(change.mdTUKU().cell(0, change.mdTUKU().requireField(tuku::KU_OLD))),
              "kierunek ML");

    ASSERT_EQ(download.run(input), download::DownloadOutcome::Completed);
    const int kierunek = total.requireField(core::fld::KierunekUzytkowania);
    const int typ = total.requireField(core::fld::TypUzytkowy);
    for (const char* n : {"PL001", "PL002", "PL003", "PL004", "PL005"}) {
        const bool changed = std::string(n) == "PL002" || std::string(n) == "PL004";
        // After the second download the text comes from the registry and not from the run: the
        // description of "MIOP" for the two changed animals, the old text for the other three.
        EXPECT_EQ(core::MemTable::toText(total.cell(rowOf(n), kierunek)),
                  changed ? "Mięsny do opasu" : "kierunek ML")
            << n;
        // The type is the same for all five, including the changed ones, because the submitted
        // document does not mention it.
        EXPECT_EQ(core::MemTable::toText(total.cell(rowOf(n), typ)), "typ ML") << n;
    }
}

// ---- the history of sent documents

// What the run wrote into the history, in order; throws on every write when told to.
class RecordingLog final : public DocumentLog {
  public:
    void sent(const LoggedDocument& d) override { write("sent", d); }
    void status(const LoggedDocument& d) override { write("status", d); }
    // The last write of each kind for an animal.
    const LoggedDocument* last(const std::string& kind, const std::string& animal) const {
        // Searches from the end, as an animal has several entries of the kind "sent": first the
        // unknown outcome, then the answer. The pointer leads into writes and is valid only until
        // the next write.
        for (auto it = writes.rbegin(); it != writes.rend(); ++it)
            if (it->first == kind && it->second.animal == animal) return &it->second;
        return nullptr;
    }
    std::vector<std::pair<std::string, LoggedDocument>> writes;
    bool failing = false;

  private:
    void write(const char* kind, const LoggedDocument& d) {
        // Throws before anything is stored, so a failing log stays empty, like a disk that took
        // nothing.
        if (failing) throw KvError("dysk pełny");
        writes.emplace_back(kind, d);
    }
};

// Every send goes into the history with what the record of sent documents holds, and the
// status read after it; a lost answer stays "nieznany" there too.
TEST(UsageChange, EverySendAndItsStatusGoIntoTheHistory) {
    RegistryData data = herds();
    // The connection is dropped for PL002, so its answer is lost, while PL001 runs normally and
    // gives the entry to compare with.
    data.fault({{"method", "POST"}, {"path", ZtukuPath}, {"bodyContains", "PL002"}, {"action", "drop"}});
    UsageFixture f(data.doc());
    for (const char* n : {"PL001", "PL002"}) f.row("001", n, true);
    RecordingLog log;
    UsageRun run = f.run({0, 1});
    run.documentLog = &log;

    ASSERT_EQ(f.change.submit(run), UsageOutcome::Completed);

    const LoggedDocument* accepted = log.last("sent", "PL001");
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->producer, Producer);
    EXPECT_EQ(accepted->herd, "001");
    EXPECT_EQ(accepted->oldType, "typ ML");
    EXPECT_EQ(accepted->oldDirection, "kierunek ML");
    EXPECT_EQ(accepted->newDirection, "MIOP");
    EXPECT_EQ(accepted->number, f.tuku(0, tuku::NumerDokumentu));
    EXPECT_FALSE(accepted->number.empty());
    EXPECT_EQ(accepted->sentAt, f.tuku(0, tuku::WYSLANO));
    EXPECT_EQ(accepted->outcome, "przyjęty");
    const LoggedDocument* status = log.last("status", "PL001");
    ASSERT_TRUE(status);
    // The same time of sending in both entries is what ties a status to its send.
    EXPECT_EQ(status->sentAt, accepted->sentAt);
    EXPECT_EQ(status->newDirection, "MIOP");
    EXPECT_EQ(status->statusCode, "7");
    EXPECT_EQ(status->statusText, "Zatwierdzony");
    // Date and time to the second, as in "2024-04-01 12:00:01", are 19 characters. The value
    // itself depends on the clock, so only its length is checked.
    EXPECT_EQ(status->statusReadAt.size(), 19u) << status->statusReadAt;

    const LoggedDocument* lost = log.last("sent", "PL002");
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->outcome, "nieznany");
    EXPECT_EQ(lost->number, "");
    // A document without a number cannot be asked about, so no status may turn up for it either.
    EXPECT_FALSE(log.last("status", "PL002"));
    // Each send is written before its document goes out, so that a run that dies leaves it too.
    EXPECT_EQ(log.writes.front().first, "sent");
    EXPECT_EQ(log.writes.front().second.outcome, "nieznany");
}

// A history that cannot be written is told once, under "Archiwum"; the run sends, checks and
// records exactly what it would without one.
TEST(UsageChange, HistoryThatCannotBeWrittenNeitherStopsNorRepeatsTheRun) {
    UsageFixture f(herds().doc());
    for (const char* n : {"PL001", "PL002", "PL003"}) f.row("001", n, true);
    RecordingLog log;
    // Makes every write fail, from the first one on, yet a single message is expected for the
    // whole run.
    log.failing = true;
    UsageRun run = f.run({0, 1, 2});
    run.documentLog = &log;

    ASSERT_EQ(f.change.submit(run), UsageOutcome::Completed);

    EXPECT_EQ(f.requests(ZtukuPath).size(), 3u);
    EXPECT_EQ(f.requests(DocumentsPath).size(), 3u);
    ASSERT_EQ(f.view.messages.size(), 1u);
    EXPECT_EQ(f.view.messages[0].title, "Archiwum");
    EXPECT_NE(f.view.messages[0].text.find("dysk pełny"), std::string::npos) << f.view.messages[0].text;
    // Read back from disk. This record is kept apart from the history and must be complete, since
    // it is what later keeps an animal from being sent twice unasked.
    const auto sent = SentDocuments(Path_DATA, Producer).load();
    ASSERT_EQ(sent.size(), 3u);
    for (const auto& d : sent) EXPECT_EQ(d.outcome, "przyjęty") << d.animal;
    EXPECT_EQ(f.output.shown, 1);
}

// What the start of a run settles of an earlier unknown outcome goes into the history too: the
// outcome, the number found and that document's status.
TEST(UsageChange, SettledUnknownOutcomeGoesIntoTheHistory) {
    // An earlier run sent PL002 and never learned the outcome. The registry holds a document with
    // the same time of sending, and the start of the next run has to connect the two.
    RegistryData data = herds();
    const std::string number = "ZTUKU/" + Producer + "/000777";
    // Sent yesterday: the record of sent documents forgets what is older than 90 days.
    const std::string sentAt = formatDateTime(Now() - 1);
    std::string stored = sentAt;
    // Position 10 is the blank between date and time: "2024-04-01 12:00:01" becomes
    // "2024-04-01T12:00:01", the form used in the registry's data.
    stored[10] = 'T';
    data.doc()["producers"][Producer]["documents"].push_back({{"numerDokumentu", number},
                                                              {"typDokumentu", "ZTUKU"},
                                                              {"dataZlozeniaDokumentu", stored},
                                                              {"dataUtworzenia", stored},
                                                              {"dataModyfikacji", stored},
                                                              {"statusDokumentu", "3"}});
    UsageFixture f(data.doc());
    // Has to follow the fixture, whose constructor deletes such files. The number is left empty
    // and the outcome unknown, as after a lost answer.
    SentDocuments(Path_DATA, Producer)
        .update(SentDocument{"PL002", "001", {}, "MIOP", {}, sentAt, "nieznany"}, Now());
    f.row("001", "PL001", true);
    RecordingLog log;
    UsageRun run = f.run({0});
    run.documentLog = &log;

    ASSERT_EQ(f.change.submit(run), UsageOutcome::Completed);

    // PL002 is not in the table of this run at all, which submits PL001. It is settled from the
    // record of sent documents by way of the document found in the registry.
    EXPECT_EQ(f.change.resolution().byDocument, 1);
    const LoggedDocument* settled = log.last("sent", "PL002");
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->outcome, "przyjęty");
    EXPECT_EQ(settled->number, number);
    // Keeps the time of the original send and not that of this run, so the entry completes the old
    // one instead of looking like a new submission.
    EXPECT_EQ(settled->sentAt, sentAt);
    const LoggedDocument* status = log.last("status", "PL002");
    ASSERT_TRUE(status);
    // The status stored with the prepared document, so it was read from the registry's list for
    // this very number.
    EXPECT_EQ(status->statusCode, "3");
    EXPECT_EQ(status->statusText, "W trakcie weryfikacji");
}

}  // namespace
}  // namespace kv::usage::test
