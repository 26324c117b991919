// Times one-animal GETs against the stand-in over HTTPS: single calls with and without
// kept-alive connections, and the ahead-fetching over 1, 4 and 8 connections, with and
// without server latency. Usage: registry_details_bench [requests] [latency-ms]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/core/UserInterface.h"
#include "registry/TdmIRZ_PLUS.h"
#include "standin/testsupport/StandinProcess.h"

using json = nlohmann::ordered_json;

namespace {

const std::string Producer = "012345678";

// Messages go to standard error, so standard output holds nothing but the figures. Questions are
// answered with no, since nobody sits at a benchmark.
class SilentUi : public kv::UserInterface {
  public:
    void message(const std::string& title, const std::string& text, kv::MessageIcon) override {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    }
    bool question(const std::string&, const std::string&) override { return false; }
};

std::string number(int i) {
    return "PL" + std::to_string(700000000000LL + i);
}

// About 2 KB per animal, as the registry's one-animal answers are.
json data(int animals) {
    json list = json::array();
    for (int i = 0; i < animals; ++i) {
        json means = json::array();
        for (int k = 0; k < 3; ++k)
            means.push_back(
                {{"rodzajSrodkaIdentyfikacji", {{"kod", "KL"}, {"opis", "Kolczyk konwencjonalny"}}},
                 {"lokalizacjaTranspondera", nullptr},
                 {"numerDuplikatu", k},
                 {"dataObowiazywaniaOd", "2023-05-01"}});
        // The 900-character filler text makes up a good part of the size of each animal.
        list.push_back({{"numerIdentyfikacyjnyZwierzecia", number(i)},
                        {"dataUrodzenia", "2023-05-01"},
                        {"dataPrzybyciaDoDzialalnosci", "2023-05-01"},
                        {"dataWyrejestrowania", nullptr},
                        {"gatunek", {{"kod", "BYD"}, {"opis", "Bydło"}}},
                        {"kodRasy", {{"kod", "HF"}, {"opis", "Holsztyńsko-fryzyjska"}}},
                        {"plec", {{"kod", "XX"}, {"opis", "Samica"}}},
                        {"statusZwierzecia", {{"kod", "ZYJE"}, {"opis", "Żyje"}}},
                        {"typUzytkowy", {{"kod", "ML"}, {"opis", "Mleczny"}}},
                        {"kierunekUzytkownia", {{"kod", "ML"}, {"opis", "Mleczny"}}},
                        {"numerDzialalnosci", Producer + "-001"},
                        {"numerIdentyfikacyjnyMatki", "PL005000000001"},
                        {"stanLancuchaPrzemieszczen", "K"},
                        {"sposobOznakowania", "2 kolczyki"},
                        {"czyMatka", false},
                        {"masaCialaZwierzecia", 540.5},
                        {"opisDodatkowy", std::string(900, 'x')},
                        {"srodkiIdentyfikacji", means}});
    }
    // A braced list made up of pairs that each start with a string becomes a JSON object, so the
    // animals are keyed by herd number. json::array() is spelled out where a list has to stay a
    // list. The account's login and password must match those used to fetch the token in the runs.
    return {
        {"accounts", json::array({{{"login", "bench"}, {"password", "bench"}, {"producers", {Producer}}}})},
        {"producers",
         {{Producer,
           {{"dzialalnosc", json::array()},
            {"animals", {{Producer + "-001", list}}},
            {"documents", json::array()}}}}}};
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The last column is the elapsed time shared out over the requests, not the time one request
// takes. 200 requests in 0.5 s print 400 req/s and 2.5 ms/req, even if each of them waited 20 ms
// on one of several connections.
void report(const char* mode, int requests, double seconds) {
    std::printf("%-44s %6d requests %8.3f s %9.1f req/s %7.3f ms/req\n", mode, requests, seconds,
                requests / seconds, 1000.0 * seconds / requests);
    // Flushed row by row, so a finished run shows at once even when the output goes to a pipe or a
    // file.
    std::fflush(stdout);
}

void singleCalls(const kv::test::StandinProcess& standin, int requests, bool reuse) {
    kv::registry::RegistrySettings settings = standin.settings();
    // Has to be set before the client is constructed from the settings.
    settings.reuseConnections = reuse;
    kv::registry::TdmIRZ_PLUS dm(settings);
    SilentUi ui;
    // The token is fetched before the clock starts, so signing in is not part of the figure.
    // Without a token no request could be measured, so the program ends.
    if (!kv::registry::IRZPLUS_API_Get_Token(dm, ui, "bench", "bench", dm.token())) std::exit(1);
    std::string result;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < requests; ++i) {
        kv::registry::IRZPLUS_API_ZZI_Get_Info(dm, dm.token(), Producer, number(i), result);
        // An error answer ends the program, because its time would otherwise be counted as that of
        // a real answer.
        if (kv::registry::IsErrorEnvelope(result)) std::exit(1);
    }
    report(reuse ? "single calls, one kept-alive connection" : "single calls, new connection each", requests,
           secondsSince(start));
}

void ahead(const kv::test::StandinProcess& standin, int requests, int parallel) {
    kv::registry::RegistrySettings settings = standin.settings();
    settings.parallelRequests = parallel;
    kv::registry::TdmIRZ_PLUS dm(settings);
    SilentUi ui;
    if (!kv::registry::IRZPLUS_API_Get_Token(dm, ui, "bench", "bench", dm.token())) std::exit(1);
    std::vector<std::string> numbers;
    // The whole list is made up front, as the prefetcher needs to know the coming numbers to fetch
    // them ahead.
    for (int i = 0; i < requests; ++i) numbers.push_back(number(i));
    // The clock starts before the prefetcher is constructed, so that requests it may send right
    // away are counted too.
    auto start = std::chrono::steady_clock::now();
    kv::registry::AnimalDetailsPrefetcher prefetcher(dm, dm.token(), Producer, numbers);
    // Takes the answers until none is left, so the time covers all requests and not just the
    // sending.
    while (prefetcher.hasNext())
        if (kv::registry::IsErrorEnvelope(prefetcher.next())) std::exit(1);
    std::string mode = "ahead-fetching, " + std::to_string(parallel) + " connection(s)";
    report(mode.c_str(), requests, secondsSince(start));
}

}  // namespace

int main(int argc, char** argv) {
    const int requests = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int latency = argc > 2 ? std::atoi(argv[2]) : 20;
    // An optional third argument sets how many requests the runs with latency make.
    const int withLatency = argc > 3 ? std::atoi(argv[3]) : 200;
    {
        std::printf("no server latency\n");
        kv::test::StandinOptions options;
        options.log = false;
        kv::test::StandinProcess standin(data(requests), options);
        singleCalls(standin, requests, true);
        singleCalls(standin, requests, false);
        for (int parallel : {1, 4, 8}) ahead(standin, requests, parallel);
    }
    // A latency of 0 leaves out the second half.
    if (latency > 0) {
        std::printf("server latency %d ms\n", latency);
        kv::test::StandinOptions options;
        options.log = false;
        options.latencyMs = latency;
        const int fewer = withLatency;
        kv::test::StandinProcess standin(data(fewer), options);
        singleCalls(standin, fewer, true);
        singleCalls(standin, fewer, false);
        // If each connection carries one request at a time, 32 of them need 7 rounds for 200
        // requests, so at least 0.14 s at 20 ms.
        for (int parallel : {1, 4, 8, 16, 32}) ahead(standin, fewer, parallel);
    }
    return 0;
}
