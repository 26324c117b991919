// Export timings for a large download: the animal workbook of 20,000 animals (the total alone,
// and the total with twenty herds of 1,000), the group workbook and the CSV file.
//
//   bench_xls_export                       Google Benchmark run
//   bench_xls_export --write-files DIR     writes DIR/animals.xls and DIR/animals.csv (the same
//                                          cells as the total sheet, for a comparison with
//                                          LibreOffice converting the CSV), and the four exports
//                                          under their own names; prints the paths and sizes

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "outputs/xls/Exports.h"
#include "outputs/xls/XlsWorkbook.h"

namespace {

using namespace kv;

// Times the workbook and CSV exports over generated tables, or writes the files out once when
// asked to. Both modes read the same ResultTables, which tables() fills on first use through
// makeTables and fillAnimal and afterwards hands out as const. Each benchmark fetches them before
// its timing loop, exports to a temporary folder, and reads the size of the last file once the
// loop is over. main removes that folder after the benchmarks have run.
struct SilentUi : UserInterface {
    void message(const std::string&, const std::string&, MessageIcon) override {}
    bool question(const std::string&, const std::string&) override { return false; }
};

constexpr int kAnimals = 20000;
constexpr int kHerds = 20;

// Animals and group rows pick a name by remainder of 5, so a change in the number of names must be
// carried into those expressions.
const char* const kGroups[] = {"Cielęta do 6 miesięcy", "Jałówki powyżej 6 do 12 miesięcy", "Krowy mleczne",
                               "Opasy powyżej 12 do 24 miesięcy", "Byki powyżej 24 miesięcy"};

void fillAnimal(core::MemTable& t, int i, const std::string& kod, bool total) {
    t.append();
    char numer[24];
    std::snprintf(numer, sizeof numer, "PL%012d", 5000000 + i);
    t.setString(core::fld::NumerIdentyfikacyjny, numer);
    t.setString(core::fld::Plec, i % 2 ? "Samica" : "Samiec");
    if (i % 50) t.setDate(core::fld::DataUrodzenia, EncodeDate(2015 + i % 8, 1 + i % 12, 1 + i % 28));
    t.setInteger(core::fld::Wiek, i % 120);
    t.setString(core::fld::TypUzytkowy, i % 3 ? "MI" : "OP");
    t.setString(core::fld::KierunekUzytkowania, i % 3 ? "ML" : "OP");
    t.setString(core::fld::GdzieRozpatrzono, kGroups[i % 5]);
    t.setString(core::fld::Rozpatrzono, std::string(1, static_cast<char>('A' + i % 5)));
    t.setInteger(core::fld::CzyMatka, i % 4 == 0 ? 1 : 0);
    t.setString(core::fld::STADO, kod);
    if (total) {
        t.setBoolean(core::fld::ZAZNACZONE, false);
        t.setDate(core::fld::DataPrzybycia, EncodeDate(2022, 1 + i % 12, 1));
        t.setString(core::fld::Rasa, "HO");
        t.setString(core::fld::NumerDzialalnosci, "123456789-" + kod);
        t.setString(core::fld::NumerIdentyfikacyjnyMatki, std::string("PL") + std::to_string(900000000 + i));
        t.setString(core::fld::IloscOznakowan, "2");
    }
    t.post();
}

// 20,000 animals in the total, spread over twenty herds of 1,000.
std::unique_ptr<core::ResultTables> makeTables() {
    auto tables = std::make_unique<core::ResultTables>();
    for (int h = 1; h <= kHerds; ++h) {
        char kod[8];
        std::snprintf(kod, sizeof kod, "%03d", h);
        tables->takeSlot(kod);
    }
    for (int i = 0; i < kAnimals; ++i) {
        const int slot = 1 + i % kHerds;
        const std::string& kod = tables->slot(slot).kod;
        fillAnimal(tables->mdRZ(0), i, kod, true);
        core::MemTable& herd = tables->mdRZ(slot);
        core::WritableScope w(*tables, herd);
        fillAnimal(herd, i, kod, false);
    }
    for (int slot = 0; slot <= kHerds; ++slot) {
        core::MemTable& g = tables->mdGT(slot);
        core::WritableScope w(*tables, g);
        for (int id = 1; id <= 40; ++id) {
            g.append();
            g.setInteger(core::fld::ID, id);
            g.setString(core::fld::GT, kGroups[id % 5]);
            g.setString(core::fld::ZakresWieku, "6 > Wiek <= 12");
            g.setInteger(core::fld::Ilosc, id * 3);
            g.post();
        }
    }
    return tables;
}

const core::ResultTables& tables() {
    static const std::unique_ptr<core::ResultTables> t = makeTables();
    return *t;
}

// The folder is created on the first call only; later calls return the stored path.
std::filesystem::path benchFolder() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / "kv_bench_xls";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

xls::ExportOptions options() {
    xls::ExportOptions o;
    o.folder = benchFolder().string();
    o.producer = "123456789";
    o.welfareDate = EncodeDate(2023, 5, 15);
    return o;
}

// An export that returned no path leaves the counter out. The size is looked up after the loop and
// so costs no measured time.
void setFileSize(benchmark::State& state, const std::optional<std::string>& path) {
    if (path) state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(*path));
}

void BM_AnimalWorkbookTotal(benchmark::State& state) {
    const core::ResultTables& t = tables();
    SilentUi ui;
    std::optional<std::string> path;
    for (auto _ : state) path = xls::exportAnimalWorkbook(t, "000", options(), ui);
    setFileSize(state, path);
    state.counters["rows"] = kAnimals;
}
BENCHMARK(BM_AnimalWorkbookTotal)->Unit(benchmark::kMillisecond);

void BM_AnimalWorkbookAllHerds(benchmark::State& state) {
    const core::ResultTables& t = tables();
    SilentUi ui;
    std::optional<std::string> path;
    for (auto _ : state) path = xls::exportAnimalWorkbook(t, "ALL", options(), ui);
    setFileSize(state, path);
    state.counters["rows"] = 2 * kAnimals;
}
BENCHMARK(BM_AnimalWorkbookAllHerds)->Unit(benchmark::kMillisecond);

void BM_FilteredWorkbook(benchmark::State& state) {
    const core::ResultTables& t = tables();
    SilentUi ui;
    std::vector<int> rows(kAnimals);
    for (int i = 0; i < kAnimals; ++i) rows[i] = kAnimals - 1 - i;
    std::optional<std::string> path;
    for (auto _ : state) path = xls::exportFilteredWorkbook(t, rows, options(), ui);
    setFileSize(state, path);
}
BENCHMARK(BM_FilteredWorkbook)->Unit(benchmark::kMillisecond);

void BM_FilteredCsv(benchmark::State& state) {
    const core::ResultTables& t = tables();
    SilentUi ui;
    std::vector<int> rows(kAnimals);
    for (int i = 0; i < kAnimals; ++i) rows[i] = i;
    std::string path;
    for (auto _ : state) path = xls::exportFilteredCsv(t, rows, options(), ui);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_FilteredCsv)->Unit(benchmark::kMillisecond);

void BM_GroupWorkbookAllHerds(benchmark::State& state) {
    const core::ResultTables& t = tables();
    SilentUi ui;
    std::optional<std::string> path;
    for (auto _ : state) path = xls::exportGroupWorkbook(t, "ALL", options(), ui);
    setFileSize(state, path);
}
BENCHMARK(BM_GroupWorkbookAllHerds)->Unit(benchmark::kMillisecond);

// The total sheet's cells as a CSV that LibreOffice reads into the same kinds: texts, numbers,
// the birth date as text.
void writeComparisonCsv(const std::filesystem::path& file) {
    const core::MemTable& t = tables().mdRZ(0);
    std::string out =
        "NumerIdentyfikacyjny,DataUrodzenia,Wiek,TypUzytkowy,KierunekUzytkowania,Rozpatrzono,"
        "GdzieRozpatrzono,CzyMatka,Płeć\n";
    int sum = 0;
    for (int r = 0; r < t.recordCount(); ++r) {
        for (auto f : {core::fld::NumerIdentyfikacyjny, core::fld::DataUrodzenia, core::fld::Wiek,
                       core::fld::TypUzytkowy, core::fld::KierunekUzytkowania, core::fld::Rozpatrzono,
                       core::fld::GdzieRozpatrzono, core::fld::CzyMatka, core::fld::Plec}) {
            if (f != core::fld::NumerIdentyfikacyjny) out += ',';
            out += core::MemTable::toText(t.cell(r, t.requireField(f)));
        }
        sum += std::get<int>(t.cell(r, t.requireField(core::fld::CzyMatka)));
        out += '\n';
    }
    out += "Ilość:," + std::to_string(t.recordCount()) + ",,,,,," + std::to_string(sum) + ",\n";
    std::ofstream(file, std::ios::binary) << out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-files") == 0) {
        const std::filesystem::path dir = argv[2];
        std::filesystem::create_directories(dir);
        xls::XlsWorkbook wb;
        xls::writeAnimalSheet(wb.addSheet("Ogółem"), tables().mdRZ(0));
        wb.save(dir / "animals.xls");
        writeComparisonCsv(dir / "animals.csv");
        xls::ExportOptions o = options();
        o.folder = dir.string();
        SilentUi ui;
        const std::vector<int> rows = xls::allRecordRows(tables().mdRZ(0));
        const std::vector<std::string> files = {
            (dir / "animals.xls").string(),
            (dir / "animals.csv").string(),
            xls::exportAnimalWorkbook(tables(), "ALL", o, ui).value_or(""),
            xls::exportGroupWorkbook(tables(), "ALL", o, ui).value_or(""),
            xls::exportFilteredWorkbook(tables(), rows, o, ui).value_or(""),
            xls::exportFilteredCsv(tables(), rows, o, ui),
        };
        for (const auto& f : files)
            std::printf("%s %ju\n", f.c_str(), static_cast<uintmax_t>(std::filesystem::file_size(f)));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(benchFolder(), ec);
    return 0;
}
