// The stand-in's own rules, seen through the registry client, and the bundled sample data.

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "app/core/ResultTables.h"
#include "app/core/TechGroups.h"
#include "framework/core/UserInterface.h"
#include "registry/TdmIRZ_PLUS.h"
#include "standin/testsupport/RecordingUi.h"
#include "standin/testsupport/RegistryData.h"
#include "standin/testsupport/StandinProcess.h"

using json = nlohmann::ordered_json;
using kv::test::StandinProcess;

namespace {

// The query strings below spell this number out as 012345678, and herd numbers are built as
// Producer + "-001", so a change here has to be made in those literals too.
const std::string Producer = "012345678";

struct Session {
    explicit Session(const StandinProcess& s, const std::string& login = "demo",
                     const std::string& password = "demo-haslo")
        : dm(s.settings()) {
        ok = kv::registry::IRZPLUS_API_Get_Token(dm, ui, login, password, dm.token());
    }
    std::string get(const std::string& pathAndQuery) {
        std::string result;
        kv::registry::IRZPLUS_API_Get(dm, dm.token(), dm.apiUrl(pathAndQuery), result);
        return result;
    }
    std::string post(const std::string& path, const std::string& body) {
        return kv::registry::IRZPLUS_API_Post(dm, dm.token(), dm.apiUrl(path), body);
    }
    kv::registry::TdmIRZ_PLUS dm;
    kv::test::RecordingUi ui;
    bool ok = false;
};

TEST(StandinSample, HerdsAnimalsAndTheMotherWhoseDetailsDiffer) {
    StandinProcess standin(kv::test::sampleDataFile());
    Session s(standin);
    ASSERT_TRUE(s.ok);
    std::string herdsText;
    kv::registry::IRZPLUS_API_Get_SiedzibyStad(s.dm, s.dm.token(), Producer, "", "", "", herdsText);
    const nlohmann::json herdsAnswer = nlohmann::json::parse(herdsText);
    kv::registry::TStadoList herds;
    for (const auto& e : herdsAnswer["dzialalnosc"]) kv::registry::TdmIRZ_PLUS::Get_StadaClasses(e, herds);
    ASSERT_EQ(herds.size(), 3u);
    int active = 0;
    for (const auto& h : herds) active += h.stanDzialalnosci.kod == "SDZA";
    EXPECT_EQ(active, 2);

    const kv::TDateTime reference = kv::EncodeDate(2026, 12, 15);
    std::size_t total = 0;
    int differing = 0;
    for (const auto& h : herds) {
        std::string text;
        kv::registry::IRZPLUS_API_ZZI_Get_Infos(s.dm, s.dm.token(), Producer, h.numerDzialalnosci, "", "BYD",
                                                "", "", "", reference, text);
        const nlohmann::json answer = nlohmann::json::parse(text);
        kv::registry::TZZIInfoList animals;
        for (const auto& e : answer["listaZwierzeta"])
            kv::registry::TdmIRZ_PLUS::ZZI_Get_InfoClasses(e, animals);
        total += animals.size();
        kv::registry::AnimalDetailsPrefetcher ahead(s.dm, s.dm.token(), Producer, [&] {
            std::vector<std::string> n;
            for (const auto& a : animals) n.push_back(a.numerIdentyfikacyjnyZwierzecia);
            return n;
        }());
        for (const auto& a : animals) {
            auto details = kv::registry::TdmIRZ_PLUS::ZZI_Get_InfoClass(nlohmann::json::parse(ahead.next()));
            EXPECT_EQ(details.numerIdentyfikacyjnyZwierzecia, a.numerIdentyfikacyjnyZwierzecia);
            if (details.czyMatka != a.czyMatka) {
                ++differing;
                EXPECT_EQ(a.plec.kod, "XX");
                EXPECT_GT(reference - a.dataUrodzenia, 14 * 30.4375);
            }
        }
    }
    EXPECT_GE(total, 55u);
    EXPECT_LE(total, 65u);
    EXPECT_EQ(differing, 1);
}

// Minimal data with two accounts, each holding one producer. The animals' dates sit on both sides
// of 5 and 6 March 2024, so that a presence rule wrong by one day changes the result.
json smallData() {
    // The departure date is passed as json so that it can be null, which marks an animal that has
    // not left.
    auto animal = [](const std::string& n, const char* arrived, json left) {
        return json{{"numerIdentyfikacyjnyZwierzecia", n},
                    {"dataPrzybyciaDoDzialalnosci", arrived},
                    {"dataWyrejestrowania", left},
                    {"gatunek", {{"kod", "BYD"}}},
                    {"plec", {{"kod", "XX"}}}};
    };
    return {
        {"accounts", json::array({{{"login", "a"}, {"password", "b"}, {"producers", {Producer}}},
                                  {{"login", "other"}, {"password", "b"}, {"producers", {"999999999"}}}})},
        {"producers",
         {{Producer,
           {{"herdListMessage", nullptr},
            {"dzialalnosc", json::array()},
            {"animals",
             {{Producer + "-001",
               json::array({animal("PL1", "2024-01-01", nullptr), animal("PL2", "2024-03-06", nullptr),
                            animal("PL3", "2023-01-01", "2024-03-05"),
                            animal("PL4", "2023-01-01", "2024-03-06")})}}},
            {"documents",
             json::array({{{"numerDokumentu", "D1"}, {"dataZlozeniaDokumentu", "2024-02-01T08:00:00"}},
                          {{"numerDokumentu", "D2"}, {"dataZlozeniaDokumentu", "2024-03-01T08:00:00"}}})}}},
          {"999999999", {{"herdListMessage", "Producent zawieszony"}, {"animals", json::object()}}}}}};
}

TEST(StandinRules, PresenceOnTheStateDateAndParameterChecks) {
    StandinProcess standin(smallData());
    Session s(standin, "a", "b");
    ASSERT_TRUE(s.ok);
    const std::string list = kv::test::AnimalsPath;
    auto numbersOn = [&](const std::string& day) {
        json a = json::parse(s.get(list +
                                   "?numerProducenta=012345678&gatunek=BYD&numerDzialalnosci=012345678-001"
                                   "&stanDanych=" +
                                   day));
        std::vector<std::string> out;
        for (auto& e : a["listaZwierzeta"]) out.push_back(e["numerIdentyfikacyjnyZwierzecia"]);
        return out;
    };
    EXPECT_EQ(numbersOn("2024-03-05"), (std::vector<std::string>{"PL1", "PL4"}));
    EXPECT_EQ(numbersOn("2024-03-06"), (std::vector<std::string>{"PL1", "PL2"}));

    struct Case {
        std::string query;
        std::string expected;
    } cases[] = {
        {list + "?gatunek=BYD", "\tERR\t{\"komunikat\":\"Nie podano obowiązkowych parametrów\"}"},
        {list + "?numerProducenta=012345678",
         "\tERR\t{\"komunikat\":\"Nie podano obowiązkowych parametrów\"}"},
        {list + "?numerProducenta=012345678&gatunek=&stanDanych=2024-3-5",
         "\tERR\t{\"komunikat\":\"Wprowadzono parametry w błędnym formacie\"}"},
        {std::string(kv::test::DocumentsPath) + "?numerProducenta=012345678&dataPrzyjeciaOd=01.02.2024",
         "\tERR\t{\"komunikat\":\"Wprowadzono parametry w błędnym formacie\"}"},
        {"/api/nieznane", "\tERR\t"},
    };
    for (const Case& c : cases) EXPECT_EQ(s.get(c.query), c.expected) << c.query;

    // Someone else's producer, and a herd list refused with a message.
    EXPECT_TRUE(
        kv::registry::AnswerKomunikat(json::parse(s.get(list + "?numerProducenta=999999999&gatunek=")))
            .has_value());
    Session other(standin, "other", "b");
    std::string herds;
    kv::registry::IRZPLUS_API_Get_SiedzibyStad(other.dm, other.dm.token(), "999999999", "", "", "", herds);
    EXPECT_EQ(kv::registry::AnswerKomunikat(json::parse(herds)), "Producent zawieszony");

    json docs = json::parse(
        s.get(std::string(kv::test::DocumentsPath) +
              "?numerProducenta=012345678&dataPrzyjeciaOd=2024-02-15&dataPrzyjeciaDo=2024-03-01"));
    ASSERT_EQ(docs["dokumenty"].size(), 1u);
    EXPECT_EQ(docs["dokumenty"][0]["numerDokumentu"], "D2");
}

TEST(StandinRules, UsageChangeShapeIsChecked) {
    StandinProcess standin(smallData());
    Session s(standin, "a", "b");
    ASSERT_TRUE(s.ok);
    const std::string path = kv::test::ZtukuPath;
    const std::string good = kv::registry::IRZPLUS_Body_ZZI_Set_ZTUKU(
        Producer, "", Producer + "-001", "BYD", "PL1", "", "OP", kv::EncodeDate(2024, 3, 5));
    EXPECT_TRUE(json::parse(s.post(path, good))["numerDokumentu"].is_string());
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string b = good;
        b.replace(b.find(from), from.size(), to);
        return b;
    };
    struct Case {
        std::string body;
        const char* why;
    } cases[] = {
        {replaced("\"lp\":\"1\"", "\"lp\":1"), "lp as a number"},
        {replaced("\"ZKU\"", "\"ZTK\""), "purpose not matching the change"},
        {replaced("\"2024-03-05\"", "\"05.03.2024\""), "date format"},
        {replaced("\"numerProducenta\":\"012345678\",", ""), "producer missing"},
        {replaced("\"kierunekUzytkowy\":{\"kod\":\"OP\"}", "\"kierunekUzytkowy\":\"OP\""),
         "direction not an object"},
        {replaced("\"zgloszenie\"", "\"komorkaOrganizacyjna\":\"\",\"zgloszenie\""),
         "empty organisational unit"},
        // A type or direction is present only when one is given.
        {replaced("\"kierunekUzytkowy\":{\"kod\":\"OP\"}", "\"kierunekUzytkowy\":{\"kod\":\"\"}"),
         "empty direction code"},
        {replaced("\"kierunekUzytkowy\":{\"kod\":\"OP\"},\"celZmiany\":{\"kod\":\"ZKU\"}",
                  "\"typUzytkowy\":{\"kod\":\"\"},\"celZmiany\":{\"kod\":\"ZTU\"}"),
         "empty type code"},
    };
    for (const Case& c : cases) {
        try {
            s.post(path, c.body);
            ADD_FAILURE() << c.why;
        } catch (const kv::registry::RegistryError& e) {
            EXPECT_EQ(e.status(), 400) << c.why;
        }
    }
}

}  // namespace

namespace {

// The sample herds are meant for trying out every technological group: read as a download
// reads them at the reference date, with each practice switched on and with none, the
// animals reach every catalogue row that carries a label.
TEST(StandinSample, AnimalsReachEveryTechnologicalGroup) {
    std::ifstream in(kv::test::sampleDataFile());
    const nlohmann::json data = nlohmann::json::parse(in);
    const kv::TDateTime reference = *kv::parseIsoDate(data["reference"].get<std::string>());
    const std::string day = data["reference"];
    const auto& producer = data["producers"][Producer];

    std::vector<kv::registry::TZZIInfoList> herds;
    for (const auto& h : producer["dzialalnosc"]) {
        if (h["stanDzialalnosci"]["kod"] != "SDZA") continue;
        kv::registry::TZZIInfoList animals;
        for (const auto& a : producer["animals"][h["numerDzialalnosci"].get<std::string>()]) {
            const std::string arrived = a["dataPrzybyciaDoDzialalnosci"];
            const bool left = a["dataWyrejestrowania"].is_string() && a["dataWyrejestrowania"] <= day;
            if (arrived > day || left) continue;
            kv::registry::TZZIInfoClass z = kv::registry::TdmIRZ_PLUS::ZZI_Get_InfoClass(a);
            z.wiek = kv::core::MyMonthsBetween(reference, z.dataUrodzenia);
            animals.push_back(std::move(z));
        }
        herds.push_back(std::move(animals));
    }

    kv::core::ResultTables tables;
    kv::core::TechGroups groups(tables);
    std::set<int> reached;
    const kv::core::PracticeSwitches combinations[] = {
        {}, {true, false, false}, {false, true, false}, {false, false, true}};
    for (const auto& switches : combinations) {
        groups.PreFill_Tables(switches, kv::core::AgeThresholds{});
        for (const auto& animals : herds)
            for (const auto& z : animals) {
                kv::core::GroupDecision d =
                    groups.decide(z, kv::core::TechGroups::calfAgeFor(z, animals, reference));
                reached.insert(d.row);
                reached.insert(d.subRows.begin(), d.subRows.end());
            }
    }
    groups.PreFill_Tables({true, true, true}, kv::core::AgeThresholds{});
    for (const auto& row : groups.catalogue()) {
        if (!row.gt.empty()) {
            EXPECT_TRUE(reached.count(row.id)) << row.id << " " << row.gt;
        }
    }
}

}  // namespace

namespace {

TEST(StandinRules, FaultsApplyAfterAndForTheirCount) {
    json data = smallData();
    data["faults"] = json::array({{{"method", "GET"},
                                   {"path", kv::test::DetailsPath},
                                   {"query", {{"numerIdentyfikacyjnyZwierzecia", "PL1"}}},
                                   {"status", 500},
                                   {"body", "busy"},
                                   {"after", 1},
                                   {"count", 2}}});
    StandinProcess standin(data);
    Session s(standin, "a", "b");
    ASSERT_TRUE(s.ok);
    const std::string one = std::string(kv::test::DetailsPath) + "?numerProducenta=012345678";
    std::vector<std::string> answers;
    for (int i = 0; i < 4; ++i) answers.push_back(s.get(one + "&numerIdentyfikacyjnyZwierzecia=PL1"));
    EXPECT_FALSE(kv::registry::IsErrorEnvelope(answers[0]));
    EXPECT_EQ(answers[1], "\tERR\tbusy");
    EXPECT_EQ(answers[2], "\tERR\tbusy");
    EXPECT_FALSE(kv::registry::IsErrorEnvelope(answers[3]));
    // Another animal does not match the fault's query.
    EXPECT_FALSE(kv::registry::IsErrorEnvelope(s.get(one + "&numerIdentyfikacyjnyZwierzecia=PL2")));
}

}  // namespace
