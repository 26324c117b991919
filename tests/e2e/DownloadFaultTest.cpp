// The download against the stand-in with one fault at a time, at the herd list, at the
// details of the first, a middle and the last animal of the first herd, and at the second
// herd's animal list, which is asked for while the first herd's details are still coming in.
// Whatever the fault, the download ends with the message it owes the user, the tables are
// consistent, the window is idle again, and the next download on the same objects reads
// everything.

#include <gtest/gtest.h>

#include <optional>

#include "app/core/TechGroups.h"
#include "app/download/HerdDownload.h"
#include "registry/RegistryError.h"
#include "registry/TdmIRZ_PLUS.h"
#include "standin/testsupport/StandinProcess.h"
#include "tests/e2e/FaultFixture.h"

namespace kv::e2e {
namespace {

const auto* const dataFolder = ::testing::AddGlobalTestEnvironment(new EmptyDataFolder);

using download::DownloadOutcome;

enum class At { HerdList, FirstAnimal, MiddleAnimal, LastAnimal, SecondHerdsAnimals };

const char* atName(At at) {
    switch (at) {
        case At::HerdList:
            return "HerdList";
        case At::FirstAnimal:
            return "FirstAnimal";
        case At::MiddleAnimal:
            return "MiddleAnimal";
        case At::LastAnimal:
            return "LastAnimal";
        case At::SecondHerdsAnimals:
            return "SecondHerdsAnimals";
    }
    return "?";
}

// How a download with the fault ends.
enum class Ends {
    Raised,       // the error goes on to the exception handler; the tables are as far as it got
    HerdEnds,     // a message; the herd keeps the animals before the fault, the other one is read
    AllRead,      // nothing to show: the client got over it
    ListInvalid,  // the herd list was no JSON object: a message and nothing read
};

struct Case {
    Fault fault;
    bool transient;  // hits one request only, so the repetition gets through
    Ends atHerdList;
    Ends atAnimal;  // and at the second herd's animal list, a GET as well
    // The message box text, or what the raised error says (a part of it), at each place.
    const char* shownAtHerdList;
    const char* shownAtAnimal;
};

const char* const NotJsonShown = "Serwer zwrócił niepoprawną odpowiedź: <html>Przerwa techniczna</html>";
const char* const DeepShown =
    "Odpowiedź serwera rejestru jest niepoprawna: zagnieżdżenie głębsze niż 256 poziomów";

// What was lost says so first, and what to do; the detail line follows.
const char* const DroppedShown =
    "Połączenie z rejestrem zostało przerwane. Spróbuj ponownie później.\nSzczegóły: serwer *:*, *";
const char* const LateShown =
    "Rejestr IRZplus nie odpowiedział w wyznaczonym czasie (1 s). Spróbuj ponownie później.\nSzczegóły: "
    "serwer *:*; ponowiono 1 raz";

const Case cases[] = {
    // A failed POST is raised; a failed GET comes as the envelope, whose text after the first
    // four characters is shown, so the closing tab of the marker comes along.
    {Fault::ErrorStatus, false, Ends::Raised, Ends::HerdEnds,
     "Rejestr IRZplus jest chwilowo niedostępny (HTTP 500). Spróbuj ponownie później.\nSzczegóły: serwer "
     "*:*, HTTP 500 Internal Server Error, odpowiedź: {\"komunikat\":\"Awaria usługi\"}",
     "Serwer zgłosił błąd: \t{\"komunikat\":\"Awaria usługi\"}"},
    {Fault::Drop, false, Ends::Raised, Ends::Raised, DroppedShown, DroppedShown},
    {Fault::Delay, false, Ends::Raised, Ends::Raised, LateShown, LateShown},
    {Fault::Truncated, false, Ends::Raised, Ends::Raised, DroppedShown, DroppedShown},
    {Fault::NotJson, false, Ends::ListInvalid, Ends::HerdEnds, NotJsonShown, NotJsonShown},
    // Refused before any reader sees it: the program outlives the answer.
    {Fault::Deep, false, Ends::Raised, Ends::HerdEnds, DeepShown, DeepShown},
    {Fault::TokenExpiry, true, Ends::AllRead, Ends::AllRead, "", ""},
    {Fault::Drop, true, Ends::AllRead, Ends::AllRead, "", ""},
    {Fault::Delay, true, Ends::AllRead, Ends::AllRead, "", ""},
    {Fault::Truncated, true, Ends::AllRead, Ends::AllRead, "", ""},
};

struct Param {
    Case c;
    At at;
    int parallelRequests;
};

void PrintTo(const Param& p, std::ostream* os) {
    *os << faultName(p.c.fault) << (p.c.transient ? " once" : "") << " at " << atName(p.at) << ", "
        << p.parallelRequests << " parallel";
}

std::string paramName(const ::testing::TestParamInfo<Param>& info) {
    const Param& p = info.param;
    return std::string(faultName(p.c.fault)) + (p.c.transient ? "Once" : "") + "At" + atName(p.at) +
           "Parallel" + std::to_string(p.parallelRequests);
}

std::vector<Param> allParams() {
    std::vector<Param> out;
    for (const Case& c : cases)
        for (At at :
             {At::HerdList, At::FirstAnimal, At::MiddleAnimal, At::LastAnimal, At::SecondHerdsAnimals})
            for (int parallel : {1, 4}) out.push_back({c, at, parallel});
    return out;
}

class DownloadFault : public ::testing::TestWithParam<Param> {
  protected:
    // The position of the faulty animal in the first herd, 0-based; none for the herd list.
    std::optional<std::size_t> animalIndex() const {
        switch (GetParam().at) {
            case At::HerdList:
            case At::SecondHerdsAnimals:
                return std::nullopt;
            case At::FirstAnimal:
                return 0;
            case At::MiddleAnimal:
                return herds.herd1.size() / 2;
            case At::LastAnimal:
                return herds.herd1.size() - 1;
        }
        return std::nullopt;
    }

    nlohmann::json faults() const {
        const Param& p = GetParam();
        nlohmann::json match;
        if (auto i = animalIndex())
            match = {{"method", "GET"},
                     {"path", DetailsPath},
                     {"query", {{"numerIdentyfikacyjnyZwierzecia", herds.herd1[*i]}}}};
        else if (p.at == At::SecondHerdsAnimals)
            match = {{"method", "GET"},
                     {"path", AnimalsPath},
                     {"query", {{"numerDzialalnosci", RegistryData::herdNumber("002")}}}};
        else
            match = {{"method", "POST"}, {"path", HerdsPath}};
        // A lasting fault meets every repetition, the client's and libcurl's own on a reused
        // connection alike.
        return nlohmann::json::array({faultEntry(p.c.fault, match, p.c.transient ? 1 : 0)});
    }

    download::DownloadInput input() const {
        download::DownloadInput in;
        in.login = Login;
        in.password = Password;
        in.producer = Producer;
        in.today = *parseIsoDate("2023-05-15");
        in.stateDate = in.today;
        in.welfareDate = in.today;
        return in;
    }

    Herds herds;
};

TEST_P(DownloadFault, EndsWithItsMessageAndConsistentTables) {
    const Param& p = GetParam();
    kv::test::StandinProcess standin(nlohmann::ordered_json::parse(registryData(herds, faults()).dump()));
    registry::RegistrySettings settings = shortSettings(standin.settings(), p.c.fault);
    settings.parallelRequests = p.parallelRequests;
    registry::TdmIRZ_PLUS registry(settings);
    core::ResultTables tables;
    core::TechGroups groups(tables);
    RecordingView view;
    download::HerdDownload download(tables, groups, registry, view);

    const auto index = animalIndex();
    const bool atGet = p.at != At::HerdList;
    const Ends ends = atGet ? p.c.atAnimal : p.c.atHerdList;
    const std::string shown = atGet ? p.c.shownAtAnimal : p.c.shownAtHerdList;
    // The fault at the second herd's list leaves the first herd whole and the second unread.
    const bool secondList = p.at == At::SecondHerdsAnimals;
    std::optional<DownloadOutcome> outcome;
    std::string raised;
    try {
        outcome = download.run(input());
    } catch (const registry::RegistryError& e) {
        raised = e.what();
    }

    std::vector<std::string> expectedRows;
    const std::size_t before = secondList ? herds.herd1.size() : index.value_or(0);
    switch (ends) {
        case Ends::Raised:
            EXPECT_FALSE(outcome.has_value());
            EXPECT_TRUE(containsInOrder(raised, shown)) << raised;
            EXPECT_TRUE(view.messages.empty());
            expectedRows.assign(herds.herd1.begin(), herds.herd1.begin() + static_cast<long>(before));
            break;
        case Ends::HerdEnds:
            EXPECT_EQ(outcome, DownloadOutcome::Completed) << raised;
            ASSERT_EQ(view.messages.size(), 1u);
            EXPECT_EQ(view.messages[0].title, "Błąd...");
            EXPECT_EQ(view.messages[0].text, shown);
            expectedRows.assign(herds.herd1.begin(), herds.herd1.begin() + static_cast<long>(before));
            if (!secondList) expectedRows.insert(expectedRows.end(), herds.herd2.begin(), herds.herd2.end());
            break;
        case Ends::AllRead:
            EXPECT_EQ(outcome, DownloadOutcome::Completed) << raised;
            EXPECT_TRUE(view.messages.empty()) << view.messages.front().text;
            expectedRows = herds.herd1;
            expectedRows.insert(expectedRows.end(), herds.herd2.begin(), herds.herd2.end());
            break;
        case Ends::ListInvalid:
            EXPECT_EQ(outcome, DownloadOutcome::HerdListInvalid) << raised;
            ASSERT_EQ(view.messages.size(), 1u);
            EXPECT_EQ(view.messages[0].title, "Błąd...");
            EXPECT_EQ(view.messages[0].text, shown);
            break;
    }
    EXPECT_EQ(animalNumbers(tables.mdRZ00()), expectedRows);
    expectTablesConsistent(tables);
    EXPECT_FALSE(download.busy());
    EXPECT_FALSE(view.running);
    EXPECT_FALSE(view.tablesInUse);
    if (p.c.fault == Fault::TokenExpiry) {
        int tokenRequests = 0;
        for (const auto& line : standin.logLines()) tokenRequests += line.value("path", "") == TokenPath;
        EXPECT_EQ(tokenRequests, 2) << "the expired token is renewed once";
    }

    // The program goes on: once the registry is well again, the next download on the same
    // objects reads everything.
    kv::test::StandinProcess healthy(
        nlohmann::ordered_json::parse(registryData(herds, nlohmann::json::array()).dump()));
    registry::RegistrySettings healthySettings = shortSettings(healthy.settings(), p.c.fault);
    healthySettings.parallelRequests = p.parallelRequests;
    registry.setSettings(healthySettings);
    view.messages.clear();
    EXPECT_EQ(download.run(input()), DownloadOutcome::Completed);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(tables.mdRZ00().recordCount(), herds.total());
    expectTablesConsistent(tables);
}

INSTANTIATE_TEST_SUITE_P(Faults, DownloadFault, ::testing::ValuesIn(allParams()), paramName);

}  // namespace
}  // namespace kv::e2e
