// Reading a herd's animal list of 10,000 animals (about 13 MB of JSON): as a text, and kept
// packed as it came gzipped (taken in as the transport takes it, then read while inflating).
// Usage: bench_list_read [--benchmark_repetitions=N]

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>

#include "registry/PackedAnswer.h"
#include "registry/TdmIRZ_PLUS.h"

using json = nlohmann::json;

namespace {

// Both benchmarks compare the number of animals read with this constant, so it sets the size of
// the document and is also the check that it was read whole.
constexpr int Animals = 10000;

// The text is built on the first call and kept in a static, so later calls only hand out a
// reference. Both benchmarks make that first call ahead of their loops, which keeps the building
// out of the timings.
const std::string& listText() {
    static const std::string text = [] {
        json list = json::array();
        for (int i = 0; i < Animals; ++i) {
            // The digits are chosen so that each date is a real one: the month runs from 1 to 9
            // behind a fixed 0 and the day from 10 to 19. For i = 13 that gives 2021-05-13.
            // Dividing by 3 gives three animals in a row the same mother.
            list.push_back(
                {{"lp", i + 1},
                 {"numerIdentyfikacyjnyZwierzecia", "PL" + std::to_string(500000000000LL + i)},
                 {"dataUrodzenia", "2021-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10)},
                 {"dataPrzybyciaDoDzialalnosci", "2021-10-01"},
                 {"dataWyrejestrowania", nullptr},
                 {"gatunek", {{"kod", "BYD"}, {"opis", "Bydło domowe"}}},
                 {"kodRasy", {{"kod", "HO"}, {"opis", "Holsztyńsko-fryzyjska"}}},
                 {"plec", {{"kod", i % 2 ? "XY" : "XX"}, {"opis", i % 2 ? "Samiec" : "Samica"}}},
                 {"statusZwierzecia", {{"kod", "ZAR"}, {"opis", "Zarejestrowane"}}},
                 {"typUzytkowy", {{"kod", "MI"}, {"opis", "Mięsny"}}},
                 {"kierunekUzytkownia", {{"kod", "OP"}, {"opis", "Opasowy"}}},
                 {"numerDzialalnosci", "012345678-001"},
                 {"numerIdentyfikacyjnyMatki", "PL" + std::to_string(400000000000LL + i / 3)},
                 {"srodkiIdentyfikacji",
                  json::array({{{"rodzajSrodkaIdentyfikacji", {{"kod", "KL"}, {"opis", "Kolczyk"}}},
                                {"numerDuplikatu", 0}}})}});
        }
        return json{{"komunikat", nullptr}, {"listaZwierzeta", list}}.dump();
    }();
    return text;
}

std::string gzipped(const std::string& text) {
    z_stream z{};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
    // own, which is the form the "gzip" unpacker is given.
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() gives room for the worst case, so the single deflate() with Z_FINISH can end
    // the stream without a loop. The string is cut to the bytes really written afterwards.
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Works on the plain text and on the packed answer alike, so both benchmarks count animals through
// the same callbacks.
template <class Answer>
std::size_t readAnimals(const Answer& answer) {
    std::size_t read = 0;
    kv::registry::TZZIInfoList one;
    std::exception_ptr error;
    const json rest = kv::registry::ParseAnswerReadingList(
        answer, "listaZwierzeta", [&] { read = 0; },
        [&](const json& element) {
            // The list is reused for each element and emptied first, so that its size counts this
            // element's animals alone.
            one.clear();
            kv::registry::TdmIRZ_PLUS::ZZI_Get_InfoClasses(element, one);
            read += one.size();
        },
        error);
    // An answer whose remainder is not an object counts as nothing read, which differs from
    // Animals and makes the benchmark report an error.
    return rest.is_object() ? read : 0;
}

void Text(benchmark::State& state) {
    const std::string& text = listText();
    for (auto _ : state) {
        // The transport's nesting check, then the reading.
        benchmark::DoNotOptimize(kv::registry::AnswerNestingWithin(text));
        if (readAnimals(text) != Animals) state.SkipWithError("not read");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Packed(benchmark::State& state) {
    const std::string bytes = gzipped(listText());
    state.counters["packed bytes"] = static_cast<double>(bytes.size());
    for (auto _ : state) {
        // Taken in pieces as they come over TLS, then read.
        kv::registry::AnswerUnpacker unpacker("gzip", kv::registry::MaxAnswerDepth);
        // substr() shortens the last piece by itself: 40,000 bytes would go in as 16,384, 16,384
        // and 7,232.
        for (std::size_t at = 0; at < bytes.size(); at += 16384)
            unpacker.feed(std::string_view(bytes).substr(at, 16384));
        const kv::registry::PackedAnswer answer = unpacker.take();
        if (readAnimals(answer) != Animals) state.SkipWithError("not read");
    }
    // Counts the unpacked size, not the gzipped one, so the bytes per second can be set beside
    // those of Text.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * listText().size()));
}

BENCHMARK(Text)->Unit(benchmark::kMillisecond);
BENCHMARK(Packed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
