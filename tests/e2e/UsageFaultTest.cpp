// The usage change against the stand-in with one fault at a time: at the submission of the
// first, a middle and the last marked animal, and at the status check of the middle document.
// The animals come from a real download. A failed submission ends the run at that animal with
// the animals before it in mdTUKU and the rest unsent and still marked; a submission whose
// answer was lost, unreadable or an error status is recorded with the outcome "nieznany" and
// the run goes on; a
// failed status check is shown for its document only. Either way the window is idle again and
// the next run on the same objects gets through.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/core/TechGroups.h"
#include "app/download/HerdDownload.h"
#include "app/usage/UsageChange.h"
#include "framework/core/AppPaths.h"
#include "registry/RegistryError.h"
#include "registry/TdmIRZ_PLUS.h"
#include "standin/testsupport/StandinProcess.h"
#include "tests/e2e/FaultFixture.h"

namespace kv::e2e {
namespace {

const auto* const dataFolder = ::testing::AddGlobalTestEnvironment(new EmptyDataFolder);

using usage::UsageOutcome;

enum class At { FirstSubmission, MiddleSubmission, LastSubmission, MiddleStatusCheck };

const char* atName(At at) {
    switch (at) {
        case At::FirstSubmission:
            return "FirstSubmission";
        case At::MiddleSubmission:
            return "MiddleSubmission";
        case At::LastSubmission:
            return "LastSubmission";
        case At::MiddleStatusCheck:
            return "MiddleStatusCheck";
    }
    return "?";
}

const char* const PlainTitle = "Kolvarenta Didazazov Ozevo";
const char* const NotSentWhole = "Dokument mógł zostać przyjęty przez rejestr";

struct Case {
    Fault fault;
    bool transient;
    // What the raised error says (a part of it) when a submission fails; empty: the run
    // gets through.
    const char* submissionRaises;
    // At a submission: the document went out and may have been accepted.
    bool unknownOutcome;
    // The message box of a failed status check: title and text (a part of it); empty: none.
    const char* checkTitle;
    const char* checkShows;
};

const Case cases[] = {
    // A registry that fails once the document is in may have stored it before it failed.
    {Fault::ErrorStatus, false, "", true, "Błąd...",
     "Serwer zgłosił błąd: \t{\"komunikat\":\"Awaria usługi\"}"},
    // A document whose answer was lost is never sent again on its own.
    {Fault::Drop, false, "", true, PlainTitle, "Połączenie z rejestrem zostało przerwane."},
    {Fault::Delay, false, "", true, PlainTitle,
     "nie odpowiedział w wyznaczonym czasie (1 s). Spróbuj ponownie później.\nSzczegóły: serwer *:*; "
     "ponowiono 1 raz"},
    {Fault::Truncated, false, "", true, PlainTitle, "Połączenie z rejestrem zostało przerwane."},
    // An answer that cannot be read after the document went out leaves its fate open.
    {Fault::NotJson, false, "", true, "Błąd...", "Odpowiedź serwera nie jest obiektem JSON"},
    {Fault::Deep, false, "", true, PlainTitle, "zagnieżdżenie głębsze niż 256 poziomów"},
    // A status check is repeated with a new token; a document answered 401 once it was in is
    // not sent again, its fate is open.
    {Fault::TokenExpiry, true, "", true, "", ""},
};

struct Param {
    Case c;
    At at;
};

void PrintTo(const Param& p, std::ostream* os) {
    *os << faultName(p.c.fault) << " at " << atName(p.at);
}

std::vector<Param> allParams() {
    std::vector<Param> out;
    for (const Case& c : cases)
        for (At at : {At::FirstSubmission, At::MiddleSubmission, At::LastSubmission, At::MiddleStatusCheck})
            out.push_back({c, at});
    return out;
}

class UsageFault : public ::testing::TestWithParam<Param> {
  protected:
    // Each case in a data folder of its own: a run leaves its records of sent documents (and a
    // journal of unknown outcomes) behind, and under Wine all cases run in one process.
    void SetUp() override {
        static int caseCount = 0;
        m_savedData = Path_DATA;
        const auto folder = std::filesystem::path(Path_DATA) / ("case-" + std::to_string(++caseCount));
        std::filesystem::create_directories(folder);
        Path_DATA = folder.string() + "/";
    }
    void TearDown() override { Path_DATA = m_savedData; }
    std::string m_savedData;

    std::size_t faultyIndex() const {
        switch (GetParam().at) {
            case At::FirstSubmission:
                return 0;
            case At::LastSubmission:
                return herds.herd1.size() - 1;
            default:
                return herds.herd1.size() / 2;
        }
    }
    bool atSubmission() const { return GetParam().at != At::MiddleStatusCheck; }
    // The stand-in numbers the documents of a fresh producer from 1 in the order they come.
    static std::string documentNumber(std::size_t index) {
        std::string n = std::to_string(index + 1);
        return "ZTUKU/" + Producer + "/" + std::string(6 - n.size(), '0') + n;
    }

    nlohmann::json faults() const {
        const Param& p = GetParam();
        nlohmann::json match;
        if (atSubmission())
            match = {{"method", "POST"}, {"path", ZtukuPath}, {"bodyContains", herds.herd1[faultyIndex()]}};
        else
            match = {{"method", "GET"},
                     {"path", DocumentsPath},
                     {"query", {{"numerDokumentu", documentNumber(faultyIndex())}}}};
        return nlohmann::json::array({faultEntry(p.c.fault, match, p.c.transient ? 1 : 0)});
    }

    usage::UsageRun run(const std::vector<int>& rows) const {
        usage::UsageRun r;
        r.gridRows = rows;
        r.fields = {Login, Password, Producer};
        r.chooseDirection = [](std::string& d) {
            d = "MIOP";
            return usage::DialogResult::Ok;
        };
        r.wait = [](int) {};
        r.today = *parseIsoDate("2023-05-15");
        return r;
    }

    Herds herds;
};

std::vector<bool> marks(const core::MemTable& total) {
    const int f = total.requireField(core::fld::ZAZNACZONE);
    std::vector<bool> out;
    for (int r = 0; r < total.recordCount(); ++r) {
        const core::FieldValue cell = total.cell(r, f);
        const auto* v = std::get_if<bool>(&cell);
        out.push_back(v && *v);
    }
    return out;
}

TEST_P(UsageFault, EndsWhereItMustAndLeavesTheTablesWhole) {
    const Param& p = GetParam();
    auto data = registryData(herds, faults());
    data["producers"][Producer]["documents"] = nlohmann::json::array();
    kv::test::StandinProcess standin(nlohmann::ordered_json::parse(data.dump()));
    registry::TdmIRZ_PLUS registry(shortSettings(standin.settings(), p.c.fault));
    core::ResultTables tables;
    core::TechGroups groups(tables);
    RecordingView view;
    download::HerdDownload download(tables, groups, registry, view);
    download::DownloadInput in;
    in.login = Login;
    in.password = Password;
    in.producer = Producer;
    in.today = *parseIsoDate("2023-05-15");
    in.stateDate = in.welfareDate = in.today;
    ASSERT_EQ(download.run(in), download::DownloadOutcome::Completed);
    ASSERT_EQ(tables.mdRZ00().recordCount(), herds.total());

    // The user ticks the first herd's animals.
    core::MemTable& total = tables.mdRZ00();
    std::vector<int> rows;
    for (int r = 0; r < static_cast<int>(herds.herd1.size()); ++r) {
        total.moveTo(r);
        total.edit();
        total.setBoolean(core::fld::ZAZNACZONE, true);
        total.post();
        rows.push_back(r);
    }

    usage::UsageChange change(tables, registry, view);
    const std::size_t k = faultyIndex();
    const int n = static_cast<int>(herds.herd1.size());
    std::optional<UsageOutcome> outcome;
    std::string raised;
    try {
        outcome = change.submit(run(rows));
    } catch (const usage::UsageSubmissionError& e) {
        raised = e.what();
        EXPECT_EQ(e.sent(), static_cast<int>(k));
        EXPECT_EQ(e.total(), n);
        EXPECT_EQ(e.animal(), herds.herd1[k]);
    }

    const core::MemTable& tuku = change.mdTUKU();
    const int field = tuku.requireField(usage::tuku::ST_KOD);
    if (atSubmission() && *p.c.submissionRaises) {
        EXPECT_FALSE(outcome.has_value());
        EXPECT_NE(raised.find(p.c.submissionRaises), std::string::npos) << raised;
        EXPECT_TRUE(view.messages.empty());
        EXPECT_EQ(tuku.recordCount(), static_cast<int>(k)) << "the animals sent before the fault";
        // No status check follows a failed submission.
        for (const auto& line : standin.logLines()) EXPECT_NE(line.value("path", ""), DocumentsPath);
        // The animals sent keep nothing to send again; the faulty one and the rest stay marked.
        std::vector<bool> expected(static_cast<std::size_t>(herds.total()), false);
        for (std::size_t i = k; i < herds.herd1.size(); ++i) expected[i] = true;
        EXPECT_EQ(marks(total), expected);
    } else {
        EXPECT_EQ(outcome, UsageOutcome::Completed) << raised;
        ASSERT_EQ(tuku.recordCount(), n);
        const bool unknown = atSubmission() && p.c.unknownOutcome;
        const int wynik = tuku.requireField(usage::tuku::WYNIK);
        for (int r = 0; r < n; ++r) {
            const bool faulty = r == static_cast<int>(k);
            const bool failedCheck = !atSubmission() && *p.c.checkShows && faulty;
            // A document of unknown outcome has no number to ask about.
            EXPECT_EQ(core::MemTable::toText(tuku.cell(r, field)),
                      failedCheck || (unknown && faulty) ? "" : "7")
                << "record " << r;
            EXPECT_EQ(core::MemTable::toText(tuku.cell(r, wynik)),
                      unknown && faulty ? "nieznany" : "przyjęty")
                << "record " << r;
        }
        if (unknown) {
            ASSERT_EQ(view.messages.size(), 1u);
            EXPECT_EQ(view.messages[0].title, "Uwaga");
            EXPECT_NE(view.messages[0].text.find(NotSentWhole), std::string::npos) << view.messages[0].text;
            // Sent once, never repeated.
            int posts = 0;
            for (const auto& line : standin.logLines())
                if (line.value("path", "") == ZtukuPath &&
                    line.value("body", "").find(herds.herd1[k]) != std::string::npos)
                    ++posts;
            EXPECT_EQ(posts, 1);
        } else if (!atSubmission() && *p.c.checkShows) {
            ASSERT_EQ(view.messages.size(), 1u);
            EXPECT_EQ(view.messages[0].title, p.c.checkTitle);
            EXPECT_TRUE(containsInOrder(view.messages[0].text, p.c.checkShows)) << view.messages[0].text;
        } else {
            EXPECT_TRUE(view.messages.empty()) << view.messages.front().text;
        }
        EXPECT_EQ(marks(total), std::vector<bool>(static_cast<std::size_t>(herds.total()), false));
    }
    EXPECT_FALSE(view.running);
    EXPECT_FALSE(view.tablesInUse);
    expectTablesConsistent(tables);

    // The program goes on: against a registry that is well again, the animals still marked are
    // sent and every document of the run is checked.
    auto healthyData = nlohmann::ordered_json::parse(data.dump());
    healthyData["faults"] = nlohmann::ordered_json::array();
    kv::test::StandinProcess healthy(healthyData);
    registry.setSettings(shortSettings(healthy.settings(), p.c.fault));
    view.messages.clear();
    const bool leftToSend = atSubmission() && *p.c.submissionRaises;
    EXPECT_EQ(change.submit(run(rows)), leftToSend ? UsageOutcome::Completed : UsageOutcome::NothingMarked);
    if (leftToSend) {
        // The journal of the run that ended early is shown and its records carried over.
        EXPECT_EQ(view.messages.size(), k > 0 ? 1u : 0u);
        if (k > 0) {
            EXPECT_NE(view.messages[0].text.find("nie została zakończona"), std::string::npos);
        }
        EXPECT_EQ(change.mdTUKU().recordCount(), n);
    }
    EXPECT_EQ(marks(total), std::vector<bool>(static_cast<std::size_t>(herds.total()), false));
}

INSTANTIATE_TEST_SUITE_P(Faults, UsageFault, ::testing::ValuesIn(allParams()),
                         [](const ::testing::TestParamInfo<Param>& test) {
                             return std::string(faultName(test.param.c.fault)) + "At" + atName(test.param.at);
                         });

}  // namespace
}  // namespace kv::e2e
