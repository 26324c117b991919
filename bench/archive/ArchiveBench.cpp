// The archive at an office's scale: 300 producers with 12 monthly downloads of 200 animals each
// (720,000 animal rows), and one producer of 10,000 animals (20 herds of 500) with two
// downloads a month apart. Every download is read out and classified as a download does (the
// full rows and every slot's group table), with a few animals gone and a few new each month
// and the ages moving on, then kept through the Archive API.
//
//   bench_archive [--archive FILE] [--regenerate] [benchmark flags]
//       FILE defaults to <temp>/kv_bench_archive/Archiwum.sqlite; it is made on the first
//       run (a minute or two) and reused after, unless --regenerate. The generation prints
//       the file's size per animal row and how long the keeps took.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/archive/Archive.h"
#include "app/archive/Compare.h"
#include "app/core/ResultTables.h"
#include "app/core/TechGroups.h"
#include "app/download/DownloadView.h"
#include "app/download/HerdDownload.h"
#include "registry/TdmIRZ_PLUS.h"

namespace {

using namespace kv;
namespace fs = std::filesystem;

struct SilentView : download::DownloadView {
    void message(const std::string&, const std::string&, MessageIcon) override {}
    bool question(const std::string&, const std::string&) override { return false; }
};

constexpr int kProducers = 300;
constexpr int kDownloads = 12;
constexpr int kAnimals = 200;
constexpr int kTurnover = 6;  // animals gone and new between two monthly downloads
constexpr int kLargeHerds = 20;
constexpr int kLargeAnimals = 500;  // per herd

registry::TKodOpisRec kodOpis(const char* kod, const char* opis) {
    registry::TKodOpisRec r;
    r.kod = kod;
    r.opis = opis;
    return r;
}

const char* const kSurnames[] = {"Kowalski",  "Wiśniewski", "Wójcik",  "Kamiński",  "Lewandowski",
                                 "Zieliński", "Szymański",  "Woźniak", "Dąbrowski", "Kozłowski"};
const char* const kFirstNames[] = {"Józef",  "Stanisław", "Grzegorz", "Małgorzata",
                                   "Łukasz", "Bożena",    "Zdzisław"};

std::string producerNumber(int p) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%09d", 12345678 + p * 7919);
    return buf;
}

std::string producerName(int p) {
    return std::string("Gospodarstwo Rolne ") + kFirstNames[p % 7] + " " + kSurnames[(p / 7) % 10] + ", " +
           std::to_string(1 + p % 150) + " Żółkiewka";
}

// "PL", eleven digits and a check digit, as the registry numbers animals.
std::string animalNumber(int p, int herd, int serial) {
    char body[32];
    std::snprintf(body, sizeof body, "%03d%02d%06d", p, herd, serial);
    int sum = 0;
    for (int i = 0; i < 11; ++i) sum += (body[i] - '0') * (i % 2 ? 3 : 1);
    return "PL" + std::string(body) + std::to_string(sum % 10);
}

// The animal `serial` of herd `herd` of producer `p`: the same animal in every download, born
// on its own day, so that ages (and groups) move on from month to month.
registry::TZZIInfoClass makeAnimal(int p, int herd, int serial, TDateTime reference) {
    static const registry::TKodOpisRec types[] = {kodOpis("ML", "Mleczny"), kodOpis("MI", "Mięsny"),
                                                  kodOpis("KO", "Kombinowany")};
    static const registry::TKodOpisRec directions[] = {
        kodOpis("ML", "Mleczny"), kodOpis("MI", "Mięsny"), kodOpis("OP", "Do opasu"),
        kodOpis("MIOP", "Mięsny do opasu"), kodOpis("MLOP", "Mleczny do opasu")};
    static const registry::TKodOpisRec breeds[] = {kodOpis("HF", "Holsztyńsko-fryzyjska"),
                                                   kodOpis("SM", "Simentalska"), kodOpis("LM", "Limousine"),
                                                   kodOpis("CH", "Charolaise")};
    registry::TZZIInfoClass a;
    char buf[32];
    a.numerIdentyfikacyjnyZwierzecia = animalNumber(p, herd, serial);
    std::snprintf(buf, sizeof buf, "%s-%03d", producerNumber(p).c_str(), herd);
    a.numerDzialalnosci = buf;
    a.plec = serial % 2 ? kodOpis("XX", "Samica") : kodOpis("XY", "Samiec");
    a.typUzytkowy = types[serial % 3];
    a.kierunekUzytkownia = directions[(serial + p) % 5];
    a.kodRasy = breeds[(serial / 3) % 4];
    a.dataUrodzenia = reference - 10 - (serial * 37) % 3000;
    a.dataPrzybyciaDoDzialalnosci = a.dataUrodzenia + 3 + serial % 40;
    if (serial % 3 == 0 && serial > 0) {
        a.numerIdentyfikacyjnyMatki = animalNumber(p, herd, (serial * 7) % 1000);
    }
    a.srodkiIdentyfikacji.resize(2);
    a.czyMatka = serial % 4 == 1;
    return a;
}

struct Generated {
    std::vector<archive::KeptId> large;  // the large producer's downloads, oldest first
    double keepSeconds = 0;
    long long animalRows = 0;
};

// The tables, groups and download object one download is read out into and kept from.
class Reading {
  public:
    Reading()
        : m_registry(registry::RegistrySettings{}), m_download(m_tables, m_groups, m_registry, m_view) {}

    core::ResultTables& tables() { return m_tables; }

    // Reads out `herds` herds whose animals are the serials [first, first + perHerd) each.
    void read(int p, int herds, int first, int perHerd, TDateTime welfare, const core::PracticeSwitches& sw) {
        for (int slot = 0; slot < core::HerdSlotCount; ++slot) {
            m_tables.EmpyTable(m_tables.mdRZ(slot));
            m_tables.EmpyTable(m_tables.mdGT(slot));
        }
        m_tables.resetSlotCodes();
        m_tables.setSlotsInUse(0);
        m_groups.PreFill_Tables(sw, core::AgeThresholds{});
        const TDateTime born = EncodeDate(2026, 1, 1);
        for (int h = 1; h <= herds; ++h) {
            char kod[8];
            std::snprintf(kod, sizeof kod, "%03d", h);
            const int slot = m_tables.takeSlot(kod);
            registry::TZZIInfoList animals;
            for (int s = first; s < first + perHerd; ++s) animals.push_back(makeAnimal(p, h, s, born));
            core::CalfAges calves(welfare);
            for (const registry::TZZIInfoClass& a : animals) calves.add(a);
            core::TechGroups::CountBatch counting(m_groups);
            for (registry::TZZIInfoClass& a : animals) {
                const bool unborn = core::bornAfter(a, welfare);
                a.wiek = unborn ? 0 : core::MyMonthsBetween(welfare, a.dataUrodzenia);
                std::optional<int> shownAge;
                if (!unborn && !isNoDate(a.dataUrodzenia)) shownAge = a.wiek;
                m_groups.readOut(a, shownAge, kod, slot, calves, m_view);
            }
        }
        download::KeptState state;
        state.producer = producerNumber(p);
        state.stateDate = welfare;
        state.welfareDate = welfare;
        state.today = welfare;
        state.maksima.DBRST_KRW_MLCZNCH = 40 + p % 20;
        state.maksima.DBRST_PSW_OD_300_DO_450 = 15;
        state.switches = sw;
        state.dataLoaded = true;
        if (p % 10 == 0) state.errorLog = {"Stado 002: brak odpowiedzi rejestru (HTTP 503)"};
        m_download.showKept(state);
        m_tables.setProducent(state.producer, welfare, welfare, welfare, producerName(p));
    }

    archive::KeptId keep(archive::Archive& a, TDateTime at) {
        const std::vector<download::RecordedMessage> messages = {
            {"Informacja", "Pobieranie zakończone.", MessageIcon::Information}};
        return a.keep(m_tables, m_download, messages, at);
    }

  private:
    core::ResultTables m_tables;
    core::TechGroups m_groups{m_tables};
    registry::TdmIRZ_PLUS m_registry;
    SilentView m_view;
    download::HerdDownload m_download;
};

core::PracticeSwitches switchesOf(int p) {
    return {p % 2 == 0, p % 3 != 0, p % 5 == 0};
}

TDateTime monthly(int d, int p) {
    return EncodeDate(2026, 1 + d, 15) + EncodeTime(8 + p % 9, p % 60, 0, 0);
}

fs::path g_file;
Generated g_generated;

Generated generate(const fs::path& file) {
    Generated g;
    SilentView ui;
    auto a = archive::Archive::open(file, ui);
    Reading reading;
    double keepSeconds = 0;
    for (int d = 0; d < kDownloads; ++d) {
        for (int p = 0; p < kProducers; ++p) {
            const int herds = 1 + p % 3;
            // 200 animals split over the herds (the last takes the rest).
            reading.read(p, herds, d * kTurnover, kAnimals / herds, EncodeDate(2026, 1 + d, 15),
                         switchesOf(p));
            const auto t0 = std::chrono::steady_clock::now();
            reading.keep(*a, monthly(d, p));
            keepSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            g.animalRows += reading.tables().mdRZ(0).recordCount();
        }
        std::fprintf(stderr, "download %d of %d for each producer kept\n", d + 1, kDownloads);
    }
    for (int d = 0; d < 2; ++d) {
        reading.read(kProducers, kLargeHerds, d * 100, kLargeAnimals, EncodeDate(2026, 11 + d, 15),
                     {true, true, true});
        g.large.push_back(reading.keep(*a, monthly(10 + d, 0)));
        g.animalRows += reading.tables().mdRZ(0).recordCount();
    }
    g.keepSeconds = keepSeconds;
    return g;
}

std::unique_ptr<archive::Archive> openArchive() {
    static SilentView ui;
    return archive::Archive::open(g_file, ui);
}

void BM_ListAll(benchmark::State& state) {
    auto a = openArchive();
    std::size_t n = 0;
    for (auto _ : state) n = a->list().size();
    state.counters["downloads"] = static_cast<double>(n);
}
BENCHMARK(BM_ListAll)->Unit(benchmark::kMillisecond);

void BM_ListProducer(benchmark::State& state) {
    auto a = openArchive();
    const std::string producer = producerNumber(kProducers / 2);
    std::size_t n = 0;
    for (auto _ : state) n = a->list(producer).size();
    state.counters["downloads"] = static_cast<double>(n);
}
BENCHMARK(BM_ListProducer)->Unit(benchmark::kMillisecond);

void BM_Load10k(benchmark::State& state) {
    auto a = openArchive();
    core::ResultTables tables;
    for (auto _ : state) a->load(g_generated.large.back(), tables);
    state.counters["animals"] = tables.mdRZ(0).recordCount();
}
BENCHMARK(BM_Load10k)->Unit(benchmark::kMillisecond);

void BM_Compare10kLoaded(benchmark::State& state) {
    auto a = openArchive();
    core::ResultTables first, second;
    a->load(g_generated.large[0], first);
    a->load(g_generated.large[1], second);
    archive::Comparison c;
    for (auto _ : state) c = archive::compare(first, second);
    state.counters["came"] = static_cast<double>(c.came.size());
    state.counters["changed"] = static_cast<double>(c.changed.size());
}
BENCHMARK(BM_Compare10kLoaded)->Unit(benchmark::kMillisecond);

void BM_Compare10kWithLoads(benchmark::State& state) {
    auto a = openArchive();
    core::ResultTables first, second;
    for (auto _ : state) {
        a->load(g_generated.large[0], first);
        a->load(g_generated.large[1], second);
        benchmark::DoNotOptimize(archive::compare(first, second).changed.size());
    }
}
BENCHMARK(BM_Compare10kWithLoads)->Unit(benchmark::kMillisecond);

// One more 10,000-animal download kept into the full archive; removed again outside the timing.
void BM_Keep10k(benchmark::State& state) {
    auto a = openArchive();
    Reading reading;
    reading.read(kProducers, kLargeHerds, 200, kLargeAnimals, EncodeDate(2027, 1, 15), {true, true, true});
    for (auto _ : state) {
        const archive::KeptId id = reading.keep(*a, monthly(11, 1));
        state.PauseTiming();
        a->remove(id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Keep10k)->Unit(benchmark::kMillisecond)->Iterations(10);

// The fixed cost every start of the program pays: opening the full archive.
void BM_Open(benchmark::State& state) {
    for (auto _ : state) {
        auto a = openArchive();
        benchmark::DoNotOptimize(a.get());
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

// The start that finds the weekly copy due: the structure checked, then VACUUM INTO.
void BM_OpenWithWeeklyCopy(benchmark::State& state) {
    const fs::path copy = g_file.parent_path() / "Archiwum-kopia.sqlite";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(copy);
        state.ResumeTiming();
        auto a = openArchive();
        benchmark::DoNotOptimize(a.get());
    }
    state.counters["copy_bytes"] = static_cast<double>(fs::file_size(copy));
}
BENCHMARK(BM_OpenWithWeeklyCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    g_file = fs::temp_directory_path() / "kv_bench_archive" / "Archiwum.sqlite";
    bool regenerate = false;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--archive") == 0 && i + 1 < argc) {
            g_file = argv[++i];
        } else if (std::strcmp(argv[i], "--regenerate") == 0) {
            regenerate = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    // The large producer's downloads are the last two kept; a reused file is found by them.
    if (!regenerate && fs::exists(g_file)) {
        auto a = openArchive();
        for (const archive::KeptSummary& s : a->list(producerNumber(kProducers)))
            g_generated.large.insert(g_generated.large.begin(), s.id);
        if (g_generated.large.size() != 2) regenerate = true;
    } else {
        regenerate = true;
    }
    if (regenerate) {
        g_generated = {};
        fs::create_directories(g_file.parent_path());
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(fs::path(g_file) += suffix);
        const auto t0 = std::chrono::steady_clock::now();
        g_generated = generate(g_file);
        const double all = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        {
            auto a = openArchive();  // a checkpoint on closing folds the WAL into the file
        }
        const auto bytes = fs::file_size(g_file);
        std::printf(
            "generated %s: %lld animal rows, %.1f MB, %.1f bytes per animal row; %.1f s (keeps %.1f s, %.2f "
            "ms each)\n",
            g_file.string().c_str(), g_generated.animalRows, bytes / 1e6,
            static_cast<double>(bytes) / static_cast<double>(g_generated.animalRows), all,
            g_generated.keepSeconds, 1000 * g_generated.keepSeconds / (kProducers * kDownloads));
    } else {
        const auto bytes = fs::file_size(g_file);
        std::printf("reusing %s: %.1f MB\n", g_file.string().c_str(), bytes / 1e6);
    }
    int restc = static_cast<int>(rest.size());
    benchmark::Initialize(&restc, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
