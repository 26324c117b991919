// The client against the real stand-in over HTTPS on an ephemeral port.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "framework/core/UserInterface.h"
#include "registry/RegistryMessages.h"
#include "registry/TdmIRZ_PLUS.h"
#include "standin/testsupport/RecordingUi.h"
#include "standin/testsupport/RegistryData.h"
#include "standin/testsupport/StandinProcess.h"

using kv::test::AnimalsPath;
using kv::test::DetailsPath;
using kv::test::DocumentsPath;
using kv::test::HerdsPath;
using kv::test::StandinOptions;
using kv::test::StandinProcess;
using kv::test::TokenPath;
using kv::test::ZtukuPath;
using json = nlohmann::ordered_json;
using namespace kv::registry;
using namespace std::chrono_literals;

namespace {

const std::string Producer = "012345678";
const std::string Herd = "012345678-001";
const std::string Login = "jan kowalski";
const std::string Password = "p&=+%ąę ł";

using kv::test::RecordingUi;

std::string animalNumber(int i) {
    // Starting at 1000 keeps the numbers equally long: 0 gives PL005000001000 and 23 gives
    // PL005000001023.
    return "PL00500000" + std::to_string(1000 + i);
}

json animal(int i) {
    return {{"numerIdentyfikacyjnyZwierzecia", animalNumber(i)},
            {"dataUrodzenia", "2023-0" + std::to_string(1 + i % 9) + "-15"},
            {"dataPrzybyciaDoDzialalnosci", "2023-10-01"},
            {"dataWyrejestrowania", nullptr},
            {"gatunek", {{"kod", "BYD"}, {"opis", "Bydło"}}},
            {"plec", {{"kod", i % 2 ? "XY" : "XX"}, {"opis", i % 2 ? "Samiec" : "Samica"}}},
            {"kierunekUzytkownia", {{"kod", "ML"}, {"opis", "Mleczny"}}},
            {"czyMatka", false}};
}

json baseData(int animals = 3, json faults = json::array()) {
    json list = json::array();
    for (int i = 0; i < animals; ++i) list.push_back(animal(i));
    json details = json::object();
    json d = animal(0);
    // The one difference from the list entry of animal 0. A test that reads true here knows that
    // the answer came from the details entry.
    d["czyMatka"] = true;
    details[animalNumber(0)] = d;
    return {
        {"accounts", json::array({{{"login", Login}, {"password", Password}, {"producers", {Producer}}}})},
        {"producers",
         {{Producer,
           {{"herdListMessage", nullptr},
            {"dzialalnosc", json::array({{{"numerProducenta", Producer},
                                          {"numerDzialalnosci", Herd},
                                          {"stanDzialalnosci", {{"kod", "SDZA"}, {"opis", "Aktywna"}}}},
                                         {{"numerProducenta", Producer},
                                          {"numerDzialalnosci", Producer + "-002"},
                                          {"stanDzialalnosci", {{"kod", "SDZW"}, {"opis", "Zawieszona"}}}}})},
            {"animals", {{Herd, list}}},
            {"details", details},
            {"documents", json::array()}}}}},
        {"ztuku", {{"statusAfterSubmit", "1"}, {"statusOnCheck", "7"}}},
        {"faults", faults}};
}

// Completes a fault with the request it applies to. `spec` is a copy, so one spec can be used for
// several paths.
json fault(const std::string& method, const std::string& path, json spec) {
    spec["method"] = method;
    spec["path"] = path;
    return spec;
}

// Short time-outs and few reconnections, so that failures show quickly.
kv::registry::RegistrySettings quick(const StandinProcess& s) {
    kv::registry::RegistrySettings r = s.settings();
    r.token = {2000ms, 2};
    r.get = {400ms, 2};
    r.post = {400ms, 2};
    return r;
}

// The stand-in's "expire" fault on the document list: the first request for it lets every
// token handed out so far run out. Pass it to baseData() and call expireTokens() where the
// token is to run out.
json expiryFault() {
    return fault("GET", DocumentsPath, {{"action", "expire"}, {"count", 1}});
}

// Ends every token the stand-in has handed out, at this point of the test and without waiting
// for a lifetime: a client without credentials asks for the document list and keeps its 401.
void expireTokens(const StandinProcess& s) {
    kv::registry::TdmIRZ_PLUS other(s.settings());
    other.token() = "none";
    std::string result;
    kv::registry::IRZPLUS_API_Get_Dokumenty(other, other.token(), Producer, "", kv::NoDate, kv::NoDate,
                                            result);
}

// Copies the matching log lines in the order of arrival, repetitions included; counting them shows
// how often a request really went out.
std::vector<nlohmann::json> requestsTo(const StandinProcess& s, const std::string& path) {
    std::vector<nlohmann::json> out;
    for (auto& l : s.logLines())
        if (l["path"] == path) out.push_back(l);
    return out;
}

// Waits until the stand-in has logged a request to `path` whose query holds `inQuery`: from
// then on that exchange is under way. Gives up (and fails) only after a minute.
void awaitRequest(const StandinProcess& s, const std::string& path, const std::string& inQuery = "") {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
        try {
            for (const auto& l : requestsTo(s, path))
                if (l["query"].get<std::string>().find(inQuery) != std::string::npos) return;
        } catch (const nlohmann::json::exception&) {
            // A line the stand-in is still writing; read again.
        }
        std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "no request to " << path << " with " << inQuery;
}

struct Client {
    explicit Client(const StandinProcess& s) : dm(quick(s)) {}
    bool login(const std::string& password = Password) {
        return kv::registry::IRZPLUS_API_Get_Token(dm, ui, Login, password, dm.token());
    }
    std::string details(const std::string& number) {
        std::string result;
        kv::registry::IRZPLUS_API_ZZI_Get_Info(dm, dm.token(), Producer, number, result);
        return result;
    }
    kv::registry::TdmIRZ_PLUS dm;
    RecordingUi ui;
};

// ---- token ----

TEST(RegistryToken, FormValuesArriveIntactAndFormIsAsSpecified) {
    StandinProcess standin(baseData());
    struct Case {
        std::string password;
        bool accepted;
    } cases[] = {{Password, true}, {"p&=+%ae l", false}, {"p&= %ąę ł", false}, {"p&=+%ąę", false}};
    for (const Case& c : cases) {
        Client client(standin);
        EXPECT_EQ(client.login(c.password), c.accepted) << c.password;
    }
    auto tokens = requestsTo(standin, TokenPath);
    ASSERT_EQ(tokens.size(), 4u);
    const auto& first = tokens[0];
    EXPECT_EQ(first["method"], "POST");
    EXPECT_EQ(first["body"],
              "username=jan%20kowalski&password=***&client_id=aplikacja-irzplus&grant_type=password");
    EXPECT_EQ(first["headers"]["Content-Type"], "application/x-www-form-urlencoded");
    EXPECT_FALSE(first["headers"].contains("Accept"));
    const std::string encoded =
        "username=jan%20kowalski&password=p%26%3D%2B%25%C4%85%C4%99%20%C5%82"
        "&client_id=aplikacja-irzplus&grant_type=password";
    EXPECT_EQ(first["headers"]["Content-Length"], std::to_string(encoded.size()));
}

TEST(RegistryToken, RefusedLoginShowsMessageAndKeepsToken) {
    StandinProcess standin(baseData());
    Client client(standin);
    // A recognisable earlier token, to show that a failed login leaves it in place.
    client.dm.token() = "old";
    EXPECT_FALSE(client.login("wrong"));
    EXPECT_EQ(client.dm.token(), "old");
    ASSERT_EQ(client.ui.messages.size(), 1u);
    EXPECT_EQ(client.ui.messages[0].title, "Bład...");
    EXPECT_EQ(client.ui.messages[0].text, "Brak autoryzacji (Być może niepoprawny login/hasło)");
    EXPECT_EQ(client.ui.messages[0].icon, kv::MessageIcon::Error);

    // The same client can log in after a refusal; nothing of the wrong password sticks.
    ASSERT_TRUE(client.login());
    const std::string first = client.dm.token();
    EXPECT_NE(first, "old");
    ASSERT_TRUE(client.login());
    // A second login fetches a new token although the first is still good. The message count below
    // stays at the single refusal.
    EXPECT_NE(client.dm.token(), first);
    EXPECT_EQ(client.ui.messages.size(), 1u);
}

TEST(RegistryToken, WrongClientIdIsRefused) {
    StandinProcess standin(baseData());
    kv::registry::RegistrySettings settings = quick(standin);
    settings.clientId = "ibfseikpf-npmztql";
    kv::registry::TdmIRZ_PLUS dm(settings);
    RecordingUi ui;
    EXPECT_FALSE(kv::registry::IRZPLUS_API_Get_Token(dm, ui, Login, Password, dm.token()));
    EXPECT_EQ(dm.token(), "");
}

TEST(RegistryToken, FailuresShowTheirCause) {
    struct Case {
        json spec;
        std::string expected;  // what the message contains after the common prefix
        bool whole = false;    // ... or all that follows it
    } cases[] = {
        // An error status is told in words, the status line follows as the detail.
        {{{"status", 500}, {"body", "oops"}},
         "Rejestr IRZplus jest chwilowo niedostępny (HTTP 500). Spróbuj ponownie później.\nSzczegóły: "
         "serwer "},
        {{{"status", 400}, {"body", json{{"error", "invalid_request"}}}},
         "Rejestr IRZplus odrzucił zapytanie (HTTP 400)."},
        {{{"status", 200}, {"body", "<html>not json</html>"}}, "access_token"},
        {{{"status", 200}, {"body", json{{"token_type", "Bearer"}}}}, "access_token"},
        {{{"status", 200}, {"body", json::array({1})}}, "access_token"},
        {{{"action", "drop"}}, "Połączenie z rejestrem zostało przerwane."},
    };
    for (const Case& c : cases) {
        StandinProcess standin(baseData(3, json::array({fault("POST", TokenPath, c.spec)})));
        Client client(standin);
        client.dm.token() = "old";
        EXPECT_FALSE(client.login()) << c.spec.dump();
        EXPECT_EQ(client.dm.token(), "old");
        ASSERT_EQ(client.ui.messages.size(), 1u);
        const std::string& text = client.ui.messages[0].text;
        EXPECT_EQ(text.rfind("Autoryzacja zakończona z błędem: ", 0), 0u) << text;
        if (c.whole)
            EXPECT_EQ(text, "Autoryzacja zakończona z błędem: " + c.expected);
        else
            EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
}

TEST(RegistryToken, WithoutInternetNothingIsSent) {
    StandinProcess standin(baseData());
    Client client(standin);
    client.dm.setConnectivityCheck([] { return false; });
    EXPECT_FALSE(client.login());
    ASSERT_EQ(client.ui.messages.size(), 1u);
    EXPECT_EQ(client.ui.messages[0].text, "Program nie ma dostępu do internetu");
    EXPECT_EQ(client.ui.messages[0].title, "Bład...");
    // The check has to come before the sending: the server is up, and yet it saw no request.
    EXPECT_TRUE(standin.logLines().empty());
}

TEST(RegistryToken, UnknownCertificateIsRejected) {
    StandinProcess standin(baseData());
    kv::registry::RegistrySettings settings = quick(standin);
    settings.caFile.clear();  // the system store alone does not know the test CA
    kv::registry::TdmIRZ_PLUS dm(settings);
    RecordingUi ui;
    EXPECT_FALSE(kv::registry::IRZPLUS_API_Get_Token(dm, ui, Login, Password, dm.token()));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("bezpiecznego połączenia"), std::string::npos) << ui.messages[0].text;
    EXPECT_TRUE(standin.logLines().empty());
}

// A "CAFile" that is missing, unreadable as certificates or of another authority never lets the
// connection through, and says so in the same words whatever the TLS library.
TEST(RegistryToken, MissingOrWrongCaFileIsRefusedAsAnInsecureConnection) {
    StandinProcess standin(baseData());
    StandinProcess other(baseData());  // its CA signed nothing of the first one
    const auto garbage = std::filesystem::path(standin.caFile()).replace_filename("garbage.pem");
    { std::ofstream(garbage) << "-----BEGIN CERTIFICATE-----\nnie certyfikat\n-----END CERTIFICATE-----\n"; }
    const std::filesystem::path cases[] = {
        standin.caFile().parent_path() / "brak.pem",
        garbage,
        other.caFile(),
    };
    for (const auto& ca : cases) {
        kv::registry::RegistrySettings settings = quick(standin);
        settings.caFile = ca.string();
        kv::registry::TdmIRZ_PLUS dm(settings);
        RecordingUi ui;
        EXPECT_FALSE(kv::registry::IRZPLUS_API_Get_Token(dm, ui, Login, Password, dm.token())) << ca;
        ASSERT_EQ(ui.messages.size(), 1u) << ca;
        EXPECT_EQ(ui.messages[0].title, "Bład...");
        EXPECT_EQ(
            ui.messages[0].text.rfind("Autoryzacja zakończona z błędem: Nie można nawiązać bezpiecznego "
                                      "połączenia z serwerem ",
                                      0),
            0u)
            << ui.messages[0].text;
        EXPECT_TRUE(dm.token().empty());
    }
    EXPECT_TRUE(standin.logLines().empty());
}

TEST(RegistryConnectivity, LoopbackRegistryCountsAsReachable) {
    kv::registry::RegistrySettings s;
    s.identityUrl = "https://127.0.0.1:5000";
    s.apiUrl = "https://localhost:5001";
    EXPECT_TRUE(kv::registry::JestPolaczenieZInternetem(s));
}

// ---- GET ----

TEST(RegistryGet, ErrorStatusGivesEnvelope) {
    struct Case {
        json spec;
        std::string expected;
    } cases[] = {
        {{{"status", 404}, {"body", ""}}, "\tERR\t"},
        {{{"status", 400}, {"body", json{{"komunikat", "Nie podano obowiązkowych parametrów"}}}},
         "\tERR\t{\"komunikat\":\"Nie podano obowiązkowych parametrów\"}"},
        {{{"status", 503}, {"body", "busy"}, {"contentType", "text/plain"}}, "\tERR\tbusy"},
    };
    for (const Case& c : cases) {
        StandinProcess standin(baseData(3, json::array({fault("GET", DetailsPath, c.spec)})));
        Client client(standin);
        ASSERT_TRUE(client.login());
        EXPECT_EQ(client.details(animalNumber(1)), c.expected);
    }
}

TEST(RegistryGet, HeadersQueriesAndTheRegistrysOwnRefusals) {
    StandinProcess standin(baseData());
    Client client(standin);
    ASSERT_TRUE(client.login());
    std::string result;
    kv::registry::IRZPLUS_API_ZZI_Get_Infos(client.dm, client.dm.token(), Producer, Herd, "", "BYD", "", "",
                                            "", kv::EncodeDate(2024, 3, 5), result);
    json answer = json::parse(result);
    EXPECT_EQ(answer["listaZwierzeta"].size(), 3u);
    EXPECT_EQ(answer["listaZwierzeta"][2]["lp"], 3);
    kv::registry::IRZPLUS_API_ZZI_Get_Infos(client.dm, client.dm.token(), Producer, "", "", "", "", "", "",
                                            kv::NoDate, result);
    kv::registry::IRZPLUS_API_Get_Dokumenty(client.dm, client.dm.token(), Producer, "", kv::NoDate,
                                            kv::NoDate, result);
    EXPECT_EQ(json::parse(result)["dokumenty"].size(), 0u);

    auto lists = requestsTo(standin, AnimalsPath);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0]["query"],
              "numerProducenta=012345678&gatunek=BYD&numerDzialalnosci=012345678-001"
              "&stanDanych=2024-03-05");
    EXPECT_EQ(lists[1]["query"], "numerProducenta=012345678&gatunek=");
    EXPECT_EQ(lists[0]["headers"]["Accept"], "application/json");
    EXPECT_EQ(lists[0]["headers"]["Authorization"], "Bearer ***");

    // A date the registry cannot read, and a producer of another account.
    kv::registry::IRZPLUS_API_Get(client.dm, client.dm.token(),
                                  client.dm.apiUrl(std::string(AnimalsPath) +
                                                   "?numerProducenta=012345678&gatunek=&stanDanych=5.3.2024"),
                                  result);
    EXPECT_EQ(result, "\tERR\t{\"komunikat\":\"Wprowadzono parametry w błędnym formacie\"}");
    kv::registry::IRZPLUS_API_ZZI_Get_Info(client.dm, client.dm.token(), "999999999", animalNumber(0),
                                           result);
    ASSERT_FALSE(kv::registry::IsErrorEnvelope(result));
    EXPECT_TRUE(kv::registry::AnswerKomunikat(nlohmann::json::parse(result)).has_value());
}

TEST(RegistryGet, DetailsComeFromTheDetailsEntryElseTheList) {
    StandinProcess standin(baseData());
    Client client(standin);
    ASSERT_TRUE(client.login());
    EXPECT_TRUE(
        kv::registry::TdmIRZ_PLUS::ZZI_Get_InfoClass(nlohmann::json::parse(client.details(animalNumber(0))))
            .czyMatka);
    auto other =
        kv::registry::TdmIRZ_PLUS::ZZI_Get_InfoClass(nlohmann::json::parse(client.details(animalNumber(1))));
    EXPECT_EQ(other.numerIdentyfikacyjnyZwierzecia, animalNumber(1));
    EXPECT_FALSE(other.czyMatka);
    EXPECT_TRUE(kv::registry::AnswerKomunikat(nlohmann::json::parse(client.details("PL999"))).has_value());
}

// The windows run under the user's locale (Qt applies it at start-up); in Poland its decimal
// separator is a comma, while the registry writes number texts with a point.
TEST(RegistryGet, NumberTextsReadAlikeUnderAPolishLocale) {
    const auto folder = std::filesystem::temp_directory_path() / ("kv-locale-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string command =
        "localedef -i pl_PL -f UTF-8 '" + (folder / "pl_PL.UTF-8").string() + "' >/dev/null 2>&1";
    struct Restore {
        std::filesystem::path folder;
        ~Restore() {
            setlocale(LC_NUMERIC, "C");
            unsetenv("LOCPATH");
            std::filesystem::remove_all(folder);
        }
    } restore{folder};
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build pl_PL.UTF-8";
    setenv("LOCPATH", folder.c_str(), 1);
    if (!setlocale(LC_NUMERIC, "pl_PL.UTF-8") || std::string(localeconv()->decimal_point) != ",")
        GTEST_SKIP() << "no Polish locale";

    json data = baseData();
    json& d = data["producers"][Producer]["details"][animalNumber(0)];
    d["lp"] = "2.6";
    d["masaCialaZwierzecia"] = "412.5";
    d["masaTuszy"] = 230.25;
    StandinProcess standin(data);
    Client client(standin);
    ASSERT_TRUE(client.login());
    auto z =
        kv::registry::TdmIRZ_PLUS::ZZI_Get_InfoClass(nlohmann::json::parse(client.details(animalNumber(0))));
    EXPECT_EQ(z.lp, 3);
    EXPECT_DOUBLE_EQ(z.masaCialaZwierzecia, 412.5);
    EXPECT_DOUBLE_EQ(z.masaTuszy, 230.25);
    EXPECT_THROW(
        kv::registry::TdmIRZ_PLUS::ZZI_Get_InfoClass(nlohmann::json::parse(R"({"masaTuszy":"230,25"})")),
        kv::ConversionError);
}

TEST(RegistryGet, LostAnswersAreRepeatedThenRaised) {
    struct Case {
        const char* name;
        json spec;
        bool succeeds;
        const char* message;
        std::size_t requests;
    } cases[] = {
        // The token request has a connection of its own, so the first try opens a new one and
        // curl does not repeat it by itself.
        {"dropped twice", {{"action", "drop"}, {"count", 2}}, true, "", 3},
        {"dropped always", {{"action", "drop"}}, false, "Połączenie z rejestrem zostało przerwane.", 3},
        {"late once", {{"action", "delay"}, {"delayMs", 1500}, {"count", 1}}, true, "", 2},
        {"late always",
         {{"action", "delay"}, {"delayMs", 1500}},
         false,
         "nie odpowiedział w wyznaczonym czasie",
         3},
        {"truncated once", {{"action", "truncate"}, {"count", 1}}, true, "", 2},
        {"truncated always", {{"action", "truncate"}}, false, "Połączenie z rejestrem zostało przerwane.", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandinProcess standin(baseData(3, json::array({fault("GET", DetailsPath, c.spec)})));
        Client client(standin);
        ASSERT_TRUE(client.login());
        if (c.succeeds) {
            EXPECT_EQ(kv::registry::TdmIRZ_PLUS::ZZI_Get_InfoClass(
                          nlohmann::json::parse(client.details(animalNumber(1))))
                          .numerIdentyfikacyjnyZwierzecia,
                      animalNumber(1));
        } else {
            try {
                client.details(animalNumber(1));
                ADD_FAILURE() << "no error";
            } catch (const kv::registry::RegistryError& e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
                EXPECT_EQ(e.status(), 0);
            }
        }
        // The first try and up to the two reconnections of the shortened settings.
        EXPECT_EQ(requestsTo(standin, DetailsPath).size(), c.requests);
    }
}

TEST(RegistryGet, StoppedServerIsRaisedAtOnce) {
    auto standin = std::make_unique<StandinProcess>(baseData());
    Client client(*standin);
    ASSERT_TRUE(client.login());
    standin->stop();
    try {
        client.details(animalNumber(1));
        ADD_FAILURE() << "no error";
    } catch (const kv::registry::RegistryError& e) {
        EXPECT_NE(std::string(e.what()).find("Nie można połączyć się z serwerem 127.0.0.1"),
                  std::string::npos)
            << e.what();
    }
}

// What the user reads of a failed call: a first line in Polish that says what happened and
// what to do, the technical detail (status line, curl's text) on the second, never the
// server's English reason phrase on the first.
TEST(RegistryMessages, SayWhatHappenedAndWhatToDo) {
    struct Case {
        const char* name;
        json fault;
        bool post;              // the herd list (raised as is) or an animal's details
        const char* firstLine;  // exact
        const char* detailHas;  // a part of the second line, after "Szczegóły: serwer HOST, "
    } cases[] = {
        {"outage", fault("POST", HerdsPath, {{"status", 503}, {"body", "{\"komunikat\":\"Przerwa\"}"}}), true,
         "Rejestr IRZplus jest chwilowo niedostępny (HTTP 503). Spróbuj ponownie później.",
         "HTTP 503 Service Unavailable, odpowiedź: {\"komunikat\":\"Przerwa\"}"},
        {"server fault", fault("POST", HerdsPath, {{"status", 500}}), true,
         "Rejestr IRZplus jest chwilowo niedostępny (HTTP 500). Spróbuj ponownie później.",
         "HTTP 500 Internal Server Error"},
        {"refused", fault("POST", HerdsPath, {{"status", 400}}), true,
         "Rejestr IRZplus odrzucił zapytanie (HTTP 400). Jeśli błąd się powtarza, przekaż tę informację do "
         "producenta programu.",
         "HTTP 400 Bad Request"},
        {"too many", fault("POST", HerdsPath, {{"status", 429}}), true,
         "Rejestr IRZplus przyjmuje chwilowo zbyt wiele zapytań (HTTP 429). Spróbuj ponownie za kilka minut.",
         "HTTP 429"},
        {"dropped", fault("GET", DetailsPath, {{"action", "drop"}}), false,
         "Połączenie z rejestrem zostało przerwane. Spróbuj ponownie później.", "; ponowiono 2 razy"},
        {"silent", fault("GET", DetailsPath, {{"action", "delay"}, {"delayMs", 1500}}), false,
         "Rejestr IRZplus nie odpowiedział w wyznaczonym czasie (400 ms). Spróbuj ponownie później.",
         "; ponowiono 2 razy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandinProcess standin(baseData(3, json::array({c.fault})));
        Client client(standin);
        ASSERT_TRUE(client.login());
        std::string text;
        try {
            std::string result;
            if (c.post)
                kv::registry::IRZPLUS_API_Get_SiedzibyStad(client.dm, client.dm.token(), Producer, "", "", "",
                                                           result);
            else
                client.details(animalNumber(1));
            ADD_FAILURE() << "no error";
        } catch (const kv::registry::RegistryError& e) {
            text = e.what();
            EXPECT_TRUE(e.expected());
        }
        const auto nl = text.find('\n');
        ASSERT_NE(nl, std::string::npos) << text;
        EXPECT_EQ(text.substr(0, nl), c.firstLine);
        const std::string detail = text.substr(nl + 1);
        const std::string head =
            "Szczegóły: serwer " + kv::registry::hostOf(standin.settings().apiUrl) + ", ";
        EXPECT_EQ(detail.rfind(head, 0), 0u) << detail;
        EXPECT_NE(detail.find(c.detailHas), std::string::npos) << detail;
        EXPECT_EQ(detail.find('\n'), std::string::npos) << detail;
    }

    // A token request answered with an outage says so after its own words.
    StandinProcess standin(baseData(3, json::array({fault("POST", TokenPath, {{"status", 503}})})));
    Client client(standin);
    EXPECT_FALSE(client.login());
    ASSERT_EQ(client.ui.messages.size(), 1u);
    EXPECT_EQ(client.ui.messages[0].title, "Bład...");
    EXPECT_EQ(
        client.ui.messages[0].text,
        "Autoryzacja zakończona z błędem: Rejestr IRZplus jest chwilowo niedostępny (HTTP 503). Spróbuj "
        "ponownie później.\nSzczegóły: serwer " +
            kv::registry::hostOf(standin.settings().identityUrl) + ", HTTP 503 Service Unavailable");
}

TEST(RegistryGet, OneConnectionServesTheWholeRun) {
    StandinProcess standin(baseData());
    for (bool reuse : {true, false}) {
        standin.clearLog();
        kv::registry::RegistrySettings settings = quick(standin);
        settings.reuseConnections = reuse;
        kv::registry::TdmIRZ_PLUS dm(settings);
        RecordingUi ui;
        ASSERT_TRUE(kv::registry::IRZPLUS_API_Get_Token(dm, ui, Login, Password, dm.token()));
        std::string result;
        for (int i = 0; i < 12; ++i)
            kv::registry::IRZPLUS_API_ZZI_Get_Info(dm, dm.token(), Producer, animalNumber(i % 3), result);
        // The password POST goes out on a connection of its own, the calls share one.
        std::set<int> ports, tokenPorts;
        for (auto& l : standin.logLines())
            (l["path"] == TokenPath ? tokenPorts : ports).insert(l["remotePort"].get<int>());
        EXPECT_EQ(tokenPorts.size(), 1u);
        EXPECT_EQ(tokenPorts.count(*ports.begin()), 0u);
        EXPECT_EQ(ports.size(), reuse ? 1u : 12u);
    }
}

// ---- POST ----

TEST(RegistryPost, HerdListQuery) {
    StandinProcess standin(baseData());
    Client client(standin);
    ASSERT_TRUE(client.login());
    std::string result;
    kv::registry::IRZPLUS_API_Get_SiedzibyStad(client.dm, client.dm.token(), Producer, "", "", "", result);
    json answer = json::parse(result);
    kv::registry::TStadoList herds;
    const nlohmann::json parsed = nlohmann::json::parse(result);
    for (const auto& e : parsed["dzialalnosc"]) kv::registry::TdmIRZ_PLUS::Get_StadaClasses(e, herds);
    ASSERT_EQ(herds.size(), 2u);
    EXPECT_EQ(herds[0].stanDzialalnosci.kod, "SDZA");
    EXPECT_EQ(herds[1].stanDzialalnosci.kod, "SDZW");
    kv::registry::IRZPLUS_API_Get_SiedzibyStad(client.dm, client.dm.token(), Producer, "", "", "SDZA",
                                               result);
    EXPECT_EQ(json::parse(result)["dzialalnosc"].size(), 1u);

    auto posts = requestsTo(standin, HerdsPath);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0]["body"], "{\"numerProducenta\":\"012345678\"}");
    EXPECT_EQ(posts[1]["body"], "{\"numerProducenta\":\"012345678\",\"stanDzialalnosci\":\"SDZA\"}");
    EXPECT_EQ(posts[0]["headers"]["Content-Type"], "application/json");
    EXPECT_EQ(posts[0]["headers"]["Accept"], "application/json");
    EXPECT_EQ(posts[0]["headers"]["Content-Length"], "31");
}

TEST(RegistryPost, ErrorStatusIsRaisedWithStatusAndBody) {
    StandinProcess standin(baseData(
        3, json::array({fault("POST", HerdsPath, {{"status", 500}, {"body", "{\"error\":\"x\"}"}})})));
    Client client(standin);
    ASSERT_TRUE(client.login());
    std::string result = "stale";
    try {
        kv::registry::IRZPLUS_API_Get_SiedzibyStad(client.dm, client.dm.token(), Producer, "", "", "",
                                                   result);
        ADD_FAILURE() << "no error";
    } catch (const kv::registry::RegistryError& e) {
        EXPECT_EQ(e.status(), 500);
        EXPECT_EQ(e.body(), "{\"error\":\"x\"}");
        EXPECT_NE(std::string(e.what()).find("Rejestr IRZplus jest chwilowo niedostępny (HTTP 500)"),
                  std::string::npos);
    }
    EXPECT_EQ(result, "");
}

TEST(RegistryPost, UsageChangeIsSubmittedCheckedAndApplied) {
    StandinProcess standin(baseData());
    Client client(standin);
    ASSERT_TRUE(client.login());
    std::string result;
    kv::registry::IRZPLUS_API_ZZI_Set_ZTUKU(client.dm, client.dm.token(), Producer, "", Herd, "BYD",
                                            animalNumber(1), "", "MIOP", kv::EncodeDate(2024, 3, 5), result);
    json answer = json::parse(result);
    ASSERT_TRUE(answer["numerDokumentu"].is_string()) << result;
    const std::string number = answer["numerDokumentu"];
    EXPECT_TRUE(answer["bledy"].empty());

    auto posts = requestsTo(standin, ZtukuPath);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0]["body"],
              kv::registry::IRZPLUS_Body_ZZI_Set_ZTUKU(Producer, "", Herd, "BYD", animalNumber(1), "", "MIOP",
                                                       kv::EncodeDate(2024, 3, 5)));

    for (int check = 0; check < 2; ++check) {
        kv::registry::IRZPLUS_API_Get_Dokumenty(client.dm, client.dm.token(), Producer, number, kv::NoDate,
                                                kv::NoDate, result);
        kv::registry::TDokumInfOgolneList docs;
        const nlohmann::json parsed = nlohmann::json::parse(result);
        for (const auto& e : parsed["dokumenty"]) kv::registry::TdmIRZ_PLUS::Get_Dokumenty_InfOgolne(e, docs);
        ASSERT_EQ(docs.size(), 1u);
        EXPECT_EQ(docs[0].statusDokumentu, "7");
        EXPECT_FALSE(kv::isNoDate(docs[0].dataZlozeniaDokumentu));
    }
    auto changed =
        kv::registry::TdmIRZ_PLUS::ZZI_Get_InfoClass(nlohmann::json::parse(client.details(animalNumber(1))));
    EXPECT_EQ(changed.kierunekUzytkownia.kod, "MIOP");

    kv::registry::IRZPLUS_API_ZZI_Set_ZTUKU(client.dm, client.dm.token(), Producer, "", Herd, "BYD", "PL999",
                                            "", "OP", kv::EncodeDate(2024, 3, 5), result);
    kv::registry::TBladList errors;
    const nlohmann::json refusal = nlohmann::json::parse(result);
    for (const auto& e : refusal["bledy"]) kv::registry::TdmIRZ_PLUS::Get_Bledy(e, errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(errors[0].komunikat.empty());
}

TEST(RegistryPost, SentDocumentIsNeverRepeatedButQueriesAre) {
    for (const json& lost : {json{{"action", "delay"}, {"delayMs", 1500}, {"count", 1}},
                             json{{"action", "drop"}, {"count", 1}}}) {
        SCOPED_TRACE(lost.dump());
        StandinProcess standin(
            baseData(3, json::array({fault("POST", ZtukuPath, lost), fault("POST", HerdsPath, lost)})));
        Client client(standin);
        ASSERT_TRUE(client.login());
        std::string result;
        kv::registry::IRZPLUS_API_Get_SiedzibyStad(client.dm, client.dm.token(), Producer, "", "", "",
                                                   result);
        EXPECT_GE(requestsTo(standin, HerdsPath).size(), 2u);
        try {
            kv::registry::IRZPLUS_API_ZZI_Set_ZTUKU(client.dm, client.dm.token(), Producer, "", Herd, "BYD",
                                                    animalNumber(1), "", "OP", kv::EncodeDate(2024, 3, 5),
                                                    result);
            ADD_FAILURE() << "no error";
        } catch (const kv::registry::RegistryMaybeAccepted& e) {
            EXPECT_NE(std::string(e.what()).find("mógł zostać przyjęty"), std::string::npos);
        }
        EXPECT_EQ(requestsTo(standin, ZtukuPath).size(), 1u);
    }
}

// ---- expired tokens ----

TEST(RegistryRenewal, ExpiredTokenIsRenewedOnceAndTheCallRepeated) {
    struct Case {
        const char* name;
        int count;  // answers 401 to the first `count` calls (0: always)
        bool succeeds;
    } cases[] = {{"expired once", 1, true}, {"refused always", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandinProcess standin(baseData(
            3,
            json::array({fault("GET", DetailsPath, {{"status", 401}, {"body", ""}, {"count", c.count}})})));
        Client client(standin);
        ASSERT_TRUE(client.login());
        const std::string before = client.dm.token();
        std::string result = client.details(animalNumber(1));
        EXPECT_EQ(kv::registry::IsErrorEnvelope(result), !c.succeeds) << result;
        if (!c.succeeds) {
            EXPECT_EQ(result, "\tERR\t");
        }
        EXPECT_NE(client.dm.token(), before);
        EXPECT_EQ(requestsTo(standin, TokenPath).size(), 2u);
        EXPECT_EQ(requestsTo(standin, DetailsPath).size(), 2u);
        EXPECT_TRUE(client.ui.messages.empty());
    }
}

TEST(RegistryRenewal, RealExpiryDuringARun) {
    StandinProcess standin(baseData(3, json::array({expiryFault()})));
    Client client(standin);
    ASSERT_TRUE(client.login());
    const std::string first = client.dm.token();
    expireTokens(standin);
    EXPECT_FALSE(kv::registry::IsErrorEnvelope(client.details(animalNumber(1))));
    EXPECT_NE(client.dm.token(), first);
    EXPECT_EQ(requestsTo(standin, TokenPath).size(), 2u);
    std::string result;
    kv::registry::IRZPLUS_API_ZZI_Set_ZTUKU(client.dm, client.dm.token(), Producer, "", Herd, "BYD",
                                            animalNumber(2), "", "OP", kv::EncodeDate(2024, 3, 5), result);
    EXPECT_TRUE(json::parse(result)["numerDokumentu"].is_string());
}

TEST(RegistryRenewal, WithoutCredentialsThe401Stands) {
    StandinProcess standin(baseData());
    Client client(standin);
    client.dm.token() = "made-up";
    EXPECT_EQ(client.details(animalNumber(1)), "\tERR\t");
    EXPECT_TRUE(requestsTo(standin, TokenPath).empty());
}

// ---- runner and cancellation ----

TEST(RegistryRunner, EveryExchangeGoesThroughItAndErrorsComeBack) {
    StandinProcess standin(baseData(3, json::array({fault("POST", HerdsPath, {{"status", 500}})})));
    Client client(standin);
    std::atomic<int> runs{0};
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> onOtherThread{true};
    client.dm.setCallRunner([&](const std::function<void()>& work) {
        ++runs;
        std::thread worker([&] {
            if (std::this_thread::get_id() == caller) onOtherThread = false;
            work();
        });
        worker.join();
    });
    ASSERT_TRUE(client.login());
    EXPECT_FALSE(kv::registry::IsErrorEnvelope(client.details(animalNumber(1))));
    std::string result;
    EXPECT_THROW(kv::registry::IRZPLUS_API_Get_SiedzibyStad(client.dm, client.dm.token(), Producer, "", "",
                                                            "", result),
                 kv::registry::RegistryError);
    EXPECT_EQ(runs.load(), 3);
    EXPECT_TRUE(onOtherThread.load());
}

TEST(RegistryCancel, RaisedFlagStopsTheExchange) {
    StandinProcess standin(
        baseData(3, json::array({fault("GET", DetailsPath, {{"action", "delay"}, {"delayMs", 4000}})})));
    kv::registry::RegistrySettings settings =
        standin.settings();  // the full time-outs: only the flag can end it
    kv::registry::TdmIRZ_PLUS dm(settings);
    RecordingUi ui;
    ASSERT_TRUE(kv::registry::IRZPLUS_API_Get_Token(dm, ui, Login, Password, dm.token()));
    std::atomic<bool> cancel{false};
    dm.setCancelFlag(&cancel);
    std::thread user([&] {
        awaitRequest(standin, DetailsPath);
        cancel = true;
    });
    std::string result;
    try {
        kv::registry::IRZPLUS_API_ZZI_Get_Info(dm, dm.token(), Producer, animalNumber(1), result);
        ADD_FAILURE() << "not cancelled";
    } catch (const kv::registry::RegistryCancelled& e) {
        EXPECT_STREQ(e.what(), "Przerwano przez użytkownika");
    }
    user.join();
    // Lowered again, the module works on.
    cancel = false;
    kv::registry::IRZPLUS_API_Get_Dokumenty(dm, dm.token(), Producer, "", kv::NoDate, kv::NoDate, result);
    EXPECT_FALSE(kv::registry::IsErrorEnvelope(result));
}

// ---- ahead-fetching ----

std::vector<std::string> numbers(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(animalNumber(i));
    return out;
}

TEST(RegistryPrefetcher, AnswersComeInListOrderAsSingleCallsGiveThem) {
    StandinOptions options;
    options.latencyMs = 15;
    StandinProcess standin(
        baseData(24, json::array({fault("GET", DetailsPath,
                                        {{"query", {{"numerIdentyfikacyjnyZwierzecia", animalNumber(5)}}},
                                         {"status", 404},
                                         {"body", "{\"komunikat\":\"brak\"}"}})})),
        options);
    for (int parallel : {1, 4}) {
        SCOPED_TRACE(parallel);
        kv::registry::RegistrySettings settings = quick(standin);
        settings.parallelRequests = parallel;
        kv::registry::TdmIRZ_PLUS dm(settings);
        RecordingUi ui;
        ASSERT_TRUE(kv::registry::IRZPLUS_API_Get_Token(dm, ui, Login, Password, dm.token()));
        std::vector<std::string> single;
        for (const auto& n : numbers(24)) {
            std::string r;
            kv::registry::IRZPLUS_API_ZZI_Get_Info(dm, dm.token(), Producer, n, r);
            single.push_back(r);
        }
        standin.clearLog();
        kv::registry::AnimalDetailsPrefetcher ahead(dm, dm.token(), Producer, numbers(24));
        for (int i = 0; i < 24; ++i) {
            ASSERT_TRUE(ahead.hasNext());
            EXPECT_EQ(ahead.next(), single[i]) << i;
        }
        EXPECT_FALSE(ahead.hasNext());
        EXPECT_EQ(single[5], "\tERR\t{\"komunikat\":\"brak\"}");
        std::set<int> ports;
        for (auto& l : standin.logLines()) ports.insert(l["remotePort"].get<int>());
        EXPECT_LE(ports.size(), static_cast<std::size_t>(parallel));
        if (parallel > 1) {
            EXPECT_GT(ports.size(), 1u);
        }
        EXPECT_EQ(standin.logLines().size(), 24u);
    }
}

// Two herds, their lists and details through one pipeline: every answer is the single call's,
// whether the pipeline reads a list's animals ahead as the caller does, wrongly, or not at all;
// reading ahead right asks for the second list before the first herd's last animal.
TEST(HerdPipeline, ListsAndDetailsComeAsSingleCallsGiveThem) {
    const std::string secondHerd = Producer + "-003";
    json data = baseData(20);
    json second = json::array();
    for (int i = 20; i < 32; ++i) second.push_back(animal(i));
    data["producers"][Producer]["animals"][secondHerd] = second;
    StandinOptions options;
    options.latencyMs = 5;
    StandinProcess standin(data, options);

    auto listed = [](const std::string& answer) {
        const json parsed = json::parse(answer);
        std::vector<std::string> out;
        for (const auto& a : parsed["listaZwierzeta"]) out.push_back(a["numerIdentyfikacyjnyZwierzecia"]);
        return out;
    };
    const kv::registry::HerdPipeline::ListNumbers readers[] = {
        [&](std::size_t, const kv::registry::PackedAnswer& answer) { return listed(answer.text()); },
        [&](std::size_t, const kv::registry::PackedAnswer& answer) {
            auto out = listed(answer.text());
            out.resize(out.size() / 2);
            return out;
        },
        nullptr,
    };
    for (int parallel : {1, 4}) {
        for (std::size_t reader = 0; reader < std::size(readers); ++reader) {
            SCOPED_TRACE(std::to_string(parallel) + " parallel, reader " + std::to_string(reader));
            kv::registry::RegistrySettings settings = quick(standin);
            settings.parallelRequests = parallel;
            kv::registry::TdmIRZ_PLUS dm(settings);
            RecordingUi ui;
            ASSERT_TRUE(kv::registry::IRZPLUS_API_Get_Token(dm, ui, Login, Password, dm.token()));
            std::vector<std::string> urls, single;
            for (const auto& herd : {Herd, secondHerd}) {
                urls.push_back(dm.apiUrl(kv::registry::IRZPLUS_Path_ZZI_Get_Infos(
                    Producer, herd, "", "BYD", "", "", "", kv::EncodeDate(2024, 3, 5))));
                std::string r;
                kv::registry::IRZPLUS_API_Get(dm, dm.token(), urls.back(), r);
                single.push_back(r);
                for (const auto& n : listed(r)) {
                    kv::registry::IRZPLUS_API_ZZI_Get_Info(dm, dm.token(), Producer, n, r);
                    single.push_back(r);
                }
            }
            standin.clearLog();

            kv::registry::HerdPipeline pipeline(dm, dm.token(), Producer, urls, readers[reader]);
            std::vector<std::string> got;
            while (pipeline.hasList()) {
                const kv::registry::PackedAnswer list = pipeline.nextList();
                // Held as it came: gzip, a fraction of the text.
                EXPECT_EQ(list.coding(), kv::registry::PackedAnswer::Coding::Gzip);
                EXPECT_LT(list.heldBytes() * 3, list.size());
                got.push_back(list.text());
                pipeline.details(listed(got.back()));
                while (pipeline.hasDetails()) got.push_back(pipeline.nextDetails());
            }
            ASSERT_EQ(single.size(), 2u + 20u + 12u);
            ASSERT_EQ(got.size(), single.size());
            for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == single[i]) << "answer " << i;

            if (reader == 0) {
                EXPECT_EQ(standin.logLines().size(), single.size());
                std::vector<std::string> order;
                for (auto& l : standin.logLines()) order.push_back(l["query"]);
                auto at = [&](const std::string& part) {
                    auto it = std::find_if(order.begin(), order.end(),
                                           [&](const std::string& q) { return q.find(part) != q.npos; });
                    return it - order.begin();
                };
                if (parallel > 1) {
                    EXPECT_LT(at("numerDzialalnosci=" + secondHerd), at(animalNumber(19)));
                }
            }
        }
    }
}

TEST(RegistryPrefetcher, DroppedEarlyFetchesLittleAhead) {
    StandinProcess standin(baseData(40));
    Client client(standin);
    ASSERT_TRUE(client.login());
    standin.clearLog();
    {
        kv::registry::AnimalDetailsPrefetcher ahead(client.dm, client.dm.token(), Producer, numbers(40));
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(kv::registry::IsErrorEnvelope(ahead.next()));
    }
    // No more than two rounds of the connections beyond what was taken.
    const auto parallel = static_cast<std::size_t>(client.dm.settings().parallelRequests);
    EXPECT_LE(standin.logLines().size(), 3u + 2u * parallel);
    EXPECT_LT(standin.logLines().size(), 40u);
    // The module serves single calls afterwards on the same connections.
    EXPECT_FALSE(kv::registry::IsErrorEnvelope(client.details(animalNumber(7))));
}

TEST(RegistryPrefetcher, RenewsAnExpiredTokenOnceForAllTransfers) {
    StandinProcess standin(baseData(12, json::array({expiryFault()})));
    Client client(standin);
    ASSERT_TRUE(client.login());
    expireTokens(standin);
    kv::registry::AnimalDetailsPrefetcher ahead(client.dm, client.dm.token(), Producer, numbers(12));
    for (int i = 0; i < 12; ++i) {
        std::string answer = ahead.next();
        ASSERT_FALSE(kv::registry::IsErrorEnvelope(answer)) << i << answer;
        EXPECT_EQ(json::parse(answer)["numerIdentyfikacyjnyZwierzecia"], animalNumber(i));
    }
    // Several transfers met the expired token; one renewal served them all.
    EXPECT_EQ(requestsTo(standin, TokenPath).size(), 2u);
}

TEST(RegistryPrefetcher, RaisesAtTheFailedAnimalsTurn) {
    StandinProcess standin(baseData(
        12, json::array({fault(
                "GET", DetailsPath,
                {{"query", {{"numerIdentyfikacyjnyZwierzecia", animalNumber(8)}}}, {"action", "drop"}})})));
    Client client(standin);
    ASSERT_TRUE(client.login());
    kv::registry::AnimalDetailsPrefetcher ahead(client.dm, client.dm.token(), Producer, numbers(12));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(json::parse(ahead.next())["numerIdentyfikacyjnyZwierzecia"], animalNumber(i));
    EXPECT_THROW(ahead.next(), kv::registry::RegistryError);
    EXPECT_EQ(json::parse(ahead.next())["numerIdentyfikacyjnyZwierzecia"], animalNumber(9));
}

}  // namespace

namespace {

TEST(RegistryPrefetcher, RunsThroughTheRunnerAndStopsOnCancel) {
    StandinProcess standin(
        baseData(6, json::array({fault("GET", DetailsPath,
                                       {{"query", {{"numerIdentyfikacyjnyZwierzecia", animalNumber(3)}}},
                                        {"action", "delay"},
                                        {"delayMs", 4000}})})));
    kv::registry::TdmIRZ_PLUS dm(standin.settings());
    RecordingUi ui;
    ASSERT_TRUE(kv::registry::IRZPLUS_API_Get_Token(dm, ui, Login, Password, dm.token()));
    std::atomic<int> runs{0};
    dm.setCallRunner([&](const std::function<void()>& work) {
        ++runs;
        std::thread(work).join();
    });
    std::atomic<bool> cancel{false};
    dm.setCancelFlag(&cancel);
    kv::registry::AnimalDetailsPrefetcher ahead(dm, dm.token(), Producer, numbers(6));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(json::parse(ahead.next())["numerIdentyfikacyjnyZwierzecia"], animalNumber(i));
    EXPECT_EQ(runs.load(), 3);
    std::thread user([&] {
        awaitRequest(standin, DetailsPath, "numerIdentyfikacyjnyZwierzecia=" + animalNumber(3));
        cancel = true;
    });
    EXPECT_THROW(ahead.next(), kv::registry::RegistryCancelled);
    user.join();
}

}  // namespace

namespace {

// Each registry call of the program, made once with the client's token; what it raises comes back.
struct Call {
    // The name is for the trace of a failing case; method and path tell fault() which request to
    // spoil.
    const char* name;
    const char* method;
    const char* path;
    std::function<void(Client&)> run;
};

std::vector<Call> everyCall() {
    auto ztuku = [](Client& c) {
        std::string r;
        kv::registry::IRZPLUS_API_ZZI_Set_ZTUKU(c.dm, c.dm.token(), Producer, "", Herd, "BYD",
                                                animalNumber(1), "", "OP", kv::EncodeDate(2024, 3, 5), r);
    };
    return {
        {"herd list", "POST", HerdsPath,
         [](Client& c) {
             std::string r;
             kv::registry::IRZPLUS_API_Get_SiedzibyStad(c.dm, c.dm.token(), Producer, "", "", "", r);
         }},
        {"animal list", "GET", AnimalsPath,
         [](Client& c) {
             std::string r;
             kv::registry::IRZPLUS_API_ZZI_Get_Infos(c.dm, c.dm.token(), Producer, Herd, "", "BYD", "", "",
                                                     "", kv::NoDate, r);
         }},
        {"details", "GET", DetailsPath, [](Client& c) { c.details(animalNumber(1)); }},
        {"details ahead", "GET", DetailsPath,
         [](Client& c) {
             kv::registry::AnimalDetailsPrefetcher ahead(c.dm, c.dm.token(), Producer, {animalNumber(1)});
             ahead.next();
         }},
        {"animal list ahead", "GET", AnimalsPath,
         [](Client& c) {
             kv::registry::HerdPipeline lists(c.dm, c.dm.token(), Producer,
                                              {c.dm.apiUrl(kv::registry::IRZPLUS_Path_ZZI_Get_Infos(
                                                  Producer, Herd, "", "BYD", "", "", "", kv::NoDate))});
             (void)lists.nextList();
         }},
        {"status check", "GET", DocumentsPath,
         [](Client& c) {
             std::string r;
             kv::registry::IRZPLUS_API_Get_Dokumenty(c.dm, c.dm.token(), Producer, "ZTUKU/1", kv::NoDate,
                                                     kv::NoDate, r);
         }},
        {"document", "POST", ZtukuPath, ztuku},
    };
}

// What a call raised: its message and whether the outcome of a document is left open.
struct Raised {
    // These defaults mean that nothing was raised. The status -1 differs from the 0 of a failure
    // without an HTTP answer.
    bool any = false;
    bool maybeAccepted = false;
    long status = -1;
    std::string what;
};

Raised raisedBy(const std::function<void()>& f) {
    Raised r;
    try {
        f();
    } catch (const kv::registry::RegistryMaybeAccepted& e) {
        r = {true, true, e.status(), e.what()};
    } catch (const kv::registry::RegistryError& e) {
        r = {true, false, e.status(), e.what()};
    }
    return r;
}

// Valid JSON whose depth is `levels` arrays plus the object around them, so 255 gives a depth of
// 256.
std::string deepKomunikat(int levels) {
    return "{\"komunikat\":" + std::string(levels, '[') + std::string(levels, ']') + "}";
}

TEST(RegistryAnswers, DeeplyNestedAnswerIsRefusedOnEveryCall) {
    for (const Call& call : everyCall()) {
        SCOPED_TRACE(call.name);
        StandinProcess standin(baseData(
            3,
            json::array({fault(call.method, call.path, {{"status", 200}, {"body", deepKomunikat(80000)}})})));
        Client client(standin);
        ASSERT_TRUE(client.login());
        Raised r = raisedBy([&] { call.run(client); });
        ASSERT_TRUE(r.any);
        EXPECT_NE(r.what.find("zagnieżdżenie głębsze niż 256 poziomów"), std::string::npos) << r.what;
        // The document went out whole before the answer came: its fate is unknown.
        EXPECT_EQ(r.maybeAccepted, std::string(call.path) == ZtukuPath);
        EXPECT_EQ(requestsTo(standin, call.path).size(), 1u);
    }
    // The token answer too.
    StandinProcess standin(baseData(
        3, json::array({fault("POST", TokenPath,
                              {{"status", 200},
                               {"body", "{\"access_token\":\"abc\",\"x\":" + std::string(80000, '[') +
                                            std::string(80000, ']') + "}"}})})));
    Client client(standin);
    EXPECT_FALSE(client.login());
    EXPECT_EQ(client.dm.token(), "");
}

TEST(RegistryAnswers, NestingUpToTheLimitIsRead) {
    StandinProcess standin(baseData(
        3, json::array({fault("GET", DetailsPath, {{"status", 200}, {"body", deepKomunikat(255)}})})));
    Client client(standin);
    ASSERT_TRUE(client.login());
    const std::string answer = client.details(animalNumber(1));
    auto komunikat = kv::registry::AnswerKomunikat(nlohmann::json::parse(answer));
    ASSERT_TRUE(komunikat.has_value());
    EXPECT_EQ(komunikat->size(), 2u * 255);
}

TEST(RegistryDocument, AnswersAfterTheBodyWentOutLeaveTheOutcomeOpen) {
    struct Case {
        json spec;
        bool maybeAccepted;  // else a plain failure: the registry refused or answered elsewhere
        const char* says;
    } cases[] = {
        // A 401 is not answered by a second document; a new token is fetched for the next ones.
        {{{"status", 401}, {"body", ""}}, true, "HTTP 401"},
        {{{"status", 502}, {"body", "<html>Bad Gateway</html>"}}, true, "HTTP 502"},
        {{{"status", 503}}, true, "HTTP 503"},
        {{{"status", 504}}, true, "HTTP 504"},
        {{{"status", 200}, {"body", "<html>Przerwa techniczna</html>"}, {"contentType", "text/html"}},
         true,
         "nie jest poprawnym JSON"},
        {{{"status", 200}, {"body", "{\"numerDokumentu\":\"ZTUKU/1\""}}, true, "nie jest poprawnym JSON"},
        // A redirect is never followed, nor counted as accepted.
        {{{"status", 302}, {"body", ""}}, true, "przekierowaniem (HTTP 302)"},
        {{{"status", 204}, {"body", ""}}, true, "bez treści (HTTP 204)"},
        {{{"status", 500}, {"body", "{\"komunikat\":\"Awaria\"}"}}, false, "chwilowo niedostępny (HTTP 500)"},
        {{{"status", 400}, {"body", "{\"komunikat\":\"Zły dokument\"}"}},
         false,
         "odrzucił zapytanie (HTTP 400)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec.dump());
        StandinProcess standin(baseData(3, json::array({fault("POST", ZtukuPath, c.spec)})));
        Client client(standin);
        ASSERT_TRUE(client.login());
        Raised r = raisedBy([&] { everyCall().back().run(client); });
        ASSERT_TRUE(r.any);
        EXPECT_EQ(r.maybeAccepted, c.maybeAccepted) << r.what;
        EXPECT_NE(r.what.find(c.says), std::string::npos) << r.what;
        if (c.maybeAccepted) {
            EXPECT_NE(r.what.find("Dokument mógł zostać przyjęty"), std::string::npos) << r.what;
        }
        EXPECT_EQ(r.status, c.spec["status"].get<int>());
        EXPECT_EQ(requestsTo(standin, ZtukuPath).size(), 1u);
        EXPECT_EQ(requestsTo(standin, TokenPath).size(), c.spec["status"] == 401 ? 2u : 1u);
    }
}

TEST(RegistryDocument, TokenNearItsEndIsRenewedBeforeTheDocument) {
    struct Case {
        int lifetime;
        bool renewedFirst;
    } cases[] = {{20, true}, {300, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lifetime);
        StandinOptions options;
        options.tokenLifetimeSeconds = c.lifetime;
        StandinProcess standin(baseData(), options);
        Client client(standin);
        ASSERT_TRUE(client.login());
        const std::string first = client.dm.token();
        std::string result;
        kv::registry::IRZPLUS_API_ZZI_Set_ZTUKU(client.dm, client.dm.token(), Producer, "", Herd, "BYD",
                                                animalNumber(1), "", "OP", kv::EncodeDate(2024, 3, 5),
                                                result);
        EXPECT_TRUE(json::parse(result)["numerDokumentu"].is_string()) << result;
        std::vector<std::string> order;
        for (auto& l : standin.logLines()) order.push_back(l["path"]);
        std::vector<std::string> expected{TokenPath, ZtukuPath};
        if (c.renewedFirst) expected.insert(expected.begin() + 1, TokenPath);
        EXPECT_EQ(order, expected);
        EXPECT_EQ(client.dm.token() != first, c.renewedFirst);
    }
}

TEST(RegistryAnswers, EmptyAndRedirectAnswersAreErrors) {
    struct Case {
        json spec;
        const char* says;
    } cases[] = {
        {{{"status", 204}, {"body", ""}}, "odpowiedział bez treści (HTTP 204)"},
        {{{"status", 302}, {"body", ""}}, "odpowiedział przekierowaniem (HTTP 302)"},
        {{{"status", 301}, {"body", "{\"listaZwierzeta\":[]}"}}, "odpowiedział przekierowaniem (HTTP 301)"},
    };
    for (const Case& c : cases) {
        for (const Call& call : everyCall()) {
            if (std::string(call.path) == ZtukuPath) continue;  // above, with the document's own rules
            SCOPED_TRACE(std::string(call.name) + " " + c.spec.dump());
            StandinProcess standin(baseData(3, json::array({fault(call.method, call.path, c.spec)})));
            Client client(standin);
            ASSERT_TRUE(client.login());
            Raised r = raisedBy([&] { call.run(client); });
            ASSERT_TRUE(r.any);
            EXPECT_FALSE(r.maybeAccepted);
            EXPECT_NE(r.what.find(c.says), std::string::npos) << r.what;
            EXPECT_EQ(r.status, c.spec["status"].get<int>());
        }
    }
}

TEST(RegistryAnswers, AnswerOverTheLimitIsRefusedEarly) {
    const std::string chunk(64 * 1024, 'x');
    struct Case {
        const char* name;
        json spec;
    } cases[] = {
        // The length is announced: refused before the body comes.
        {"with a length", {{"status", 200}, {"body", chunk}, {"repeat", 64}}},
        // Chunked without a length: stopped once the limit is passed.
        {"chunked",
         {{"action", "trickle"},
          {"status", 200},
          {"body", chunk},
          {"repeat", 64},
          {"chunkBytes", 65536},
          {"intervalMs", 0}}},
    };
    for (const Case& c : cases) {
        for (const Call& call : everyCall()) {
            SCOPED_TRACE(std::string(c.name) + " at " + call.name);
            StandinProcess standin(baseData(3, json::array({fault(call.method, call.path, c.spec)})));
            kv::registry::RegistrySettings settings = quick(standin);
            settings.maxAnswerBytes = 1 << 20;
            Client client(standin);
            client.dm.setSettings(settings);
            ASSERT_TRUE(client.login());
            Raised r = raisedBy([&] { call.run(client); });
            ASSERT_TRUE(r.any);
            EXPECT_NE(r.what.find("jest większa niż dopuszczalne 1 MB"), std::string::npos) << r.what;
            EXPECT_NE(r.what.find("MaxAnswerMB"), std::string::npos) << r.what;
            EXPECT_EQ(r.maybeAccepted, std::string(call.path) == ZtukuPath) << r.what;
            // Not asked again: the next answer would be as large.
            EXPECT_EQ(requestsTo(standin, call.path).size(), 1u);
        }
    }
    // Within the limit the same answer is read whole.
    StandinProcess standin(baseData(
        3, json::array({fault("GET", DetailsPath, {{"status", 200}, {"body", chunk}, {"repeat", 15}})})));
    Client client(standin);
    ASSERT_TRUE(client.login());
    EXPECT_EQ(client.details(animalNumber(1)).size(), 15u * chunk.size());
}

// A list is kept as it came; bytes that do not inflate are a bad answer of the registry, not a
// broken connection, and a list cut short is asked for again from its start.
TEST(HerdPipeline, AListThatCannotBeUnpackedIsABadAnswerAndACutOneIsAskedAgain) {
    const std::string bad =
        "Odpowiedź serwera rejestru jest niepoprawna: jej spakowanej treści (Content-Encoding: ";
    struct Case {
        const char* name;
        json spec;
        std::string says;  // empty: read whole
        std::size_t requests;
    } cases[] = {
        {"not gzip",
         {{"status", 200},
          {"body", "to nie jest gzip"},
          {"contentType", "application/octet-stream"},
          {"contentEncoding", "gzip"}},
         bad + "gzip) nie można odczytać",
         1},
        {"a coding not asked for",
         {{"status", 200},
          {"body", "{\"listaZwierzeta\":[]}"},
          {"contentType", "application/octet-stream"},
          {"contentEncoding", "br"}},
         bad + "br) nie można odczytać",
         1},
        {"cut short once", {{"action", "truncate"}, {"count", 1}}, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandinProcess standin(baseData(300, json::array({fault("GET", AnimalsPath, c.spec)})));
        Client client(standin);
        ASSERT_TRUE(client.login());
        const std::string url = client.dm.apiUrl(
            kv::registry::IRZPLUS_Path_ZZI_Get_Infos(Producer, Herd, "", "BYD", "", "", "", kv::NoDate));
        kv::registry::HerdPipeline lists(client.dm, client.dm.token(), Producer, {url});
        kv::registry::PackedAnswer answer;
        Raised r = raisedBy([&] { answer = lists.nextList(); });
        EXPECT_EQ(requestsTo(standin, AnimalsPath).size(), c.requests);
        if (c.says.empty()) {
            ASSERT_FALSE(r.any) << r.what;
            std::string single;
            kv::registry::IRZPLUS_API_Get(client.dm, client.dm.token(), url, single);
            EXPECT_EQ(answer.text(), single);
            EXPECT_EQ(json::parse(single)["listaZwierzeta"].size(), 300u);
        } else {
            ASSERT_TRUE(r.any);
            EXPECT_EQ(r.what, c.says);
            EXPECT_EQ(r.status, 200);
        }
    }
}

TEST(RegistryBudget, DroppedConnectionsEndWithinTheCallsBudget) {
    for (const Call& call : everyCall()) {
        if (std::string(call.path) == ZtukuPath) continue;  // a document is never repeated
        SCOPED_TRACE(call.name);
        StandinProcess standin(
            baseData(3, json::array({fault(call.method, call.path, {{"action", "drop"}})})));
        kv::registry::RegistrySettings settings = quick(standin);
        settings.get = settings.post = {2000ms, 100};
        settings.callBudget = 1500ms;
        Client client(standin);
        client.dm.setSettings(settings);
        std::vector<std::string> notices;
        client.dm.setRetryNotice([&](const std::string& text) { notices.push_back(text); });
        ASSERT_TRUE(client.login());
        Raised r = raisedBy([&] { call.run(client); });
        ASSERT_TRUE(r.any);
        // Ended by the last drop (the budget named in the detail line) or by the deadline during
        // the last try (named in the message): either way the budget and its setting are named.
        EXPECT_TRUE(r.what.find("czasu wywołania (1500 ms, ustawienie \"CallBudgetSeconds\"") !=
                        std::string::npos ||
                    r.what.find("w limicie czasu wywołania (1500 ms). Spróbuj ponownie później; limit można "
                                "zmienić ustawieniem \"CallBudgetSeconds\"") != std::string::npos)
            << r.what;
        // The pauses grow from 50 ms: the budget allows a handful of the hundred reconnections.
        const std::size_t requests = requestsTo(standin, call.path).size();
        EXPECT_LT(requests, 50u);
        ASSERT_FALSE(notices.empty());
        for (std::size_t i = 0; i < notices.size(); ++i)
            EXPECT_EQ(notices[i], "Ponawianie połączenia z rejestrem (" + std::to_string(i + 1) + ")…");
    }
}

// A gateway that is overloaded or has lost the registry for a moment: every call that changes
// nothing is sent again and gets through; a document is never sent twice.
TEST(RegistryRepeat, TransientStatusesAreRepeatedExceptForADocument) {
    for (int status : {429, 502, 503, 504}) {
        for (const Call& call : everyCall()) {
            SCOPED_TRACE(std::string(call.name) + " " + std::to_string(status));
            StandinProcess standin(baseData(
                3, json::array({fault(call.method, call.path,
                                      {{"status", status}, {"body", "<html></html>"}, {"count", 2}})})));
            Client client(standin);
            ASSERT_TRUE(client.login());
            Raised r = raisedBy([&] { call.run(client); });
            const bool document = std::string(call.path) == ZtukuPath;
            EXPECT_EQ(requestsTo(standin, call.path).size(), document ? 1u : 3u);
            EXPECT_EQ(r.any, document) << r.what;
        }
    }
}

// The pause is the gateway's "Retry-After" when it asks for longer than the back-off; the
// repeats end with the call's budget however many the settings allow.
TEST(RegistryRepeat, RetryAfterIsWaitedForAndTheBudgetHolds) {
    // Seconds, or an HTTP date four seconds ahead: more than one second away still once the
    // stand-in runs and the token is there, on a slow machine too.
    for (bool httpDate : {false, true}) {
        std::string asked = "1";
        if (httpDate) {
            const std::time_t ahead = std::time(nullptr) + 4;
            char date[64];
            std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&ahead));
            asked = date;
        }
        SCOPED_TRACE(asked);
        StandinProcess standin(baseData(
            3, json::array(
                   {fault("GET", DetailsPath, {{"status", 429}, {"retryAfter", asked}, {"count", 1}})})));
        Client client(standin);
        ASSERT_TRUE(client.login());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(kv::registry::IsErrorEnvelope(client.details(animalNumber(1))));
        EXPECT_GE(std::chrono::steady_clock::now() - start, 950ms);
        EXPECT_EQ(requestsTo(standin, DetailsPath).size(), 2u);
    }
    StandinProcess standin(baseData(3, json::array({fault("GET", DetailsPath, {{"status", 503}})})));
    kv::registry::RegistrySettings settings = quick(standin);
    settings.get.reconnections = 100;
    settings.callBudget = 1500ms;
    Client client(standin);
    client.dm.setSettings(settings);
    ASSERT_TRUE(client.login());
    EXPECT_EQ(client.details(animalNumber(1)),
              "\t"
              "ERR\t");
    // Pauses of 100-200, 200-400, 400-800 ms and so on fit a handful of tries into 1.5 s.
    EXPECT_GE(requestsTo(standin, DetailsPath).size(), 3u);
    EXPECT_LE(requestsTo(standin, DetailsPath).size(), 6u);
}

// A password POST is sent three times at most when its connection drops or the server fails,
// and once when the identity server refuses it.
TEST(RegistryRepeat, ASignInIsNotHammered) {
    struct Case {
        json spec;
        std::size_t posts;
    } cases[] = {
        {{{"action", "drop"}}, 3},
        {{{"status", 500}}, 3},
        {{{"status", 503}, {"retryAfter", "0"}}, 3},
        {{{"status", 401}, {"body", json{{"error", "invalid_grant"}}}}, 1},
        {{{"status", 400}, {"body", json{{"error", "invalid_request"}}}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec.dump());
        StandinProcess standin(baseData(3, json::array({fault("POST", TokenPath, c.spec)})));
        kv::registry::RegistrySettings settings = quick(standin);
        settings.token.reconnections = 100;
        kv::registry::TdmIRZ_PLUS dm(settings);
        RecordingUi ui;
        EXPECT_FALSE(kv::registry::IRZPLUS_API_Get_Token(dm, ui, Login, Password, dm.token()));
        EXPECT_EQ(requestsTo(standin, TokenPath).size(), c.posts);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text.find("CallBudgetSeconds"), std::string::npos) << ui.messages[0].text;
    }
}

TEST(RegistryBudget, TricklingAnswerEndsAtTheCallsDeadline) {
    for (const Call& call : everyCall()) {
        SCOPED_TRACE(call.name);
        // One byte every 100 ms keeps the transfer from ever going idle (400 ms).
        StandinProcess standin(baseData(
            3, json::array({fault(call.method, call.path, {{"action", "trickle"}, {"intervalMs", 100}})})));
        kv::registry::RegistrySettings settings = quick(standin);
        settings.callBudget = 1500ms;
        Client client(standin);
        client.dm.setSettings(settings);
        ASSERT_TRUE(client.login());
        Raised r = raisedBy([&] { call.run(client); });
        ASSERT_TRUE(r.any);
        EXPECT_NE(r.what.find("nie udzielił odpowiedzi w limicie czasu wywołania (1500 ms"),
                  std::string::npos)
            << r.what;
        EXPECT_EQ(r.maybeAccepted, std::string(call.path) == ZtukuPath) << r.what;
        EXPECT_EQ(requestsTo(standin, call.path).size(), 1u);
    }
}

TEST(RegistryToken, OnlyBearerTokenCharactersAreAccepted) {
    struct Case {
        std::string token;
        bool valid;
    } cases[] = {
        {"abcXYZ019-._~+/", true},
        {"eyJhbGciOi.eyJzdWIi.c2ln==", true},
        {std::string(kv::registry::MaxBearerTokenLength, 'a'), true},
        {std::string(kv::registry::MaxBearerTokenLength + 1, 'a'), false},
        {"abc\r\nX-Injected: 1", false},
        {"abc def", false},
        {"abc=def", false},
        {"=abc", false},
        {"abc\"", false},
        {"zażółć", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token.substr(0, 40));
        EXPECT_EQ(kv::registry::ValidBearerToken(c.token), c.valid);
        // Received from the identity server: refused with a message, the old token kept.
        StandinProcess standin(baseData(
            3, json::array({fault(
                   "POST", TokenPath,
                   {{"status", 200}, {"body", json{{"access_token", c.token}, {"expires_in", 300}}}})})));
        Client client(standin);
        client.dm.token() = "old";
        EXPECT_EQ(client.login(), c.valid);
        EXPECT_EQ(client.dm.token(), c.valid ? c.token : "old");
        if (!c.valid) {
            ASSERT_EQ(client.ui.messages.size(), 1u);
            EXPECT_NE(client.ui.messages[0].text.find("token dostępu o niedozwolonej postaci"),
                      std::string::npos)
                << client.ui.messages[0].text;
            // Handed to a call: nothing is sent with it.
            client.dm.token() = c.token;
            standin.clearLog();
            for (const Call& call : everyCall()) {
                Raised r = raisedBy([&] { call.run(client); });
                EXPECT_TRUE(r.any) << call.name;
                EXPECT_NE(r.what.find("żądania do rejestru nie wysłano"), std::string::npos) << r.what;
            }
            EXPECT_TRUE(standin.logLines().empty());
        }
    }
}

TEST(RegistryUrls, PlainHttpOnlyToLoopbackAndOnlyWhenAllowed) {
    StandinOptions plain;
    plain.plainHttp = true;
    StandinProcess standin(baseData(), plain);
    struct Case {
        const char* name;
        std::string identity, api;
        bool allow;
        bool works;
    } cases[] = {
        {"loopback allowed", standin.baseUrl(), standin.baseUrl(), true, true},
        {"loopback not allowed", standin.baseUrl(), standin.baseUrl(), false, false},
        {"localhost allowed", "http://localhost:" + std::to_string(standin.port()),
         "http://localhost:" + std::to_string(standin.port()), true, true},
        {"look-alike host", "http://127.0.0.1.example.org:" + std::to_string(standin.port()),
         "http://127.0.0.1.example.org:" + std::to_string(standin.port()), true, false},
        {"plain API host", "https://127.0.0.1:" + std::to_string(standin.port()), "http://irz.arimr.gov.pl",
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin.clearLog();
        kv::registry::RegistrySettings settings = quick(standin);
        settings.identityUrl = c.identity;
        settings.apiUrl = c.api;
        settings.allowPlainLoopback = c.allow;
        kv::registry::TdmIRZ_PLUS dm(settings);
        RecordingUi ui;
        const bool token = kv::registry::IRZPLUS_API_Get_Token(dm, ui, Login, Password, dm.token());
        if (c.identity.starts_with("http:")) {
            EXPECT_EQ(token, c.works);
            if (!c.works) {
                ASSERT_EQ(ui.messages.size(), 1u);
                EXPECT_NE(ui.messages[0].text.find("nie używa HTTPS"), std::string::npos)
                    << ui.messages[0].text;
            }
        }
        if (!c.api.starts_with("http:")) continue;
        dm.token() = "abc";
        Raised r = raisedBy([&] {
            std::string result;
            kv::registry::IRZPLUS_API_Get_Dokumenty(dm, dm.token(), Producer, "", kv::NoDate, kv::NoDate,
                                                    result);
        });
        Raised ahead = raisedBy(
            [&] { kv::registry::AnimalDetailsPrefetcher(dm, dm.token(), Producer, {animalNumber(0)}); });
        EXPECT_EQ(r.any, !c.works) << r.what;
        EXPECT_EQ(ahead.any, !c.works) << ahead.what;
        if (!c.works) {
            EXPECT_NE(r.what.find("nie używa HTTPS"), std::string::npos) << r.what;
            EXPECT_TRUE(standin.logLines().empty());
        }
    }
}

// User info in front of the host hides where the request goes ("127.0.0.1:x@" is a user and a
// password, the host is 0.0.0.0, which reaches this machine's stand-in too) and would send a
// password: such a URL is refused before anything is sent, and the message does not repeat it.
TEST(RegistryUrls, UserInfoInAUrlIsRefused) {
    StandinOptions plain;
    plain.plainHttp = true;
    StandinProcess standin(baseData(), plain);
    const std::string port = std::to_string(standin.port());
    const std::string urls[] = {
        "http://127.0.0.1:x@0.0.0.0:" + port,
        "http://user@127.0.0.1:" + port,
        "https://user:secretpw@127.0.0.1:" + port,
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        standin.clearLog();
        kv::registry::RegistrySettings settings = quick(standin);
        settings.identityUrl = settings.apiUrl = url;
        kv::registry::TdmIRZ_PLUS dm(settings);
        RecordingUi ui;
        EXPECT_FALSE(kv::registry::IRZPLUS_API_Get_Token(dm, ui, Login, Password, dm.token()));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_NE(ui.messages[0].text.find("nazwę użytkownika lub hasło"), std::string::npos)
            << ui.messages[0].text;
        EXPECT_EQ(ui.messages[0].text.find("secretpw"), std::string::npos);
        dm.token() = "abc";
        Raised ahead = raisedBy(
            [&] { kv::registry::AnimalDetailsPrefetcher(dm, dm.token(), Producer, {animalNumber(0)}); });
        EXPECT_NE(ahead.what.find("nazwę użytkownika lub hasło"), std::string::npos) << ahead.what;
        EXPECT_TRUE(standin.logLines().empty());
    }
}

}  // namespace
