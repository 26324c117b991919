// bench_report: the bundled animal report ("Rozczytane zwierzęta.fr3") over 20,000 animals in
// the total and spread over four herds, as "ALL" prints it (so every animal appears twice).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <filesystem>

#include "framework/core/AppPaths.h"
#include "outputs/report/ReportPrints.h"
#include "outputs/report/TemplateInstall.h"
#include "outputs/report/tests/TestTables.h"

using namespace kv;
using namespace kv::report;
using namespace kv::report::test;

namespace {

constexpr int kAnimals = 20000;
constexpr int kHerds = 4;

// Owns the tables through unique_ptr, while the PrintTables member holds plain pointers to them.
// The pointers hold good only as long as this object lives.
struct Download {
    std::unique_ptr<core::MemTable> total = readOutTable("mdRZ00", true);
    std::unique_ptr<core::MemTable> empty = readOutTable("mdEmpty");
    std::unique_ptr<core::MemTable> producent = producerTable();
    std::unique_ptr<core::MemTable> groups = groupTable("mdGT00");
    std::vector<std::unique_ptr<core::MemTable>> herds;
    PrintTables tables;
    QTemporaryDir dir;

    Download() {
        // The path has to point to the temporary folder before installTemplates() is called, so
        // that the benchmark works on its own folder.
        Path_SZABLONY = dir.path().toStdString() + "/";
        installTemplates();
        const char* names[] = {"Cielęta do 150kg", "Opasy od 150kg do 220kg", "Opasy od 220kg do 300kg",
                               "Jałówki od 6 do 19 miesięcy", "Krowy mamki"};
        for (int h = 0; h < kHerds; ++h) herds.push_back(readOutTable("mdRZ0" + std::to_string(h + 1)));
        for (int a = 0; a < kAnimals; ++a) {
            // Herds repeat every 4 animals and group names every 5, so each herd of 5,000 gets
            // 1,000 animals of each name. Animal 6 lands in herds[2] with kod "003" and the second
            // name.
            const int h = a % kHerds;
            // The step of 7919 keeps the numbers distinct and 12 digits long: the last one is
            // PL500158372081.
            const std::string nr = "PL" + std::to_string(500000000000LL + a * 7919LL);
            const std::string kod = "00" + std::to_string(h + 1);
            addAnimal(*total, nr, a % 40, kod, names[a % 5], a % 3 == 0);
            addAnimal(*herds[h], nr, a % 40, kod, names[a % 5]);
        }
        // The kod is formed as in the rows above, and both must stay alike.
        for (int h = 0; h < kHerds; ++h)
            tables.herds.push_back({"00" + std::to_string(h + 1), herds[h].get(), nullptr});
        tables.mdRZ00 = total.get();
        tables.mdGT00 = groups.get();
        tables.mdProducent = producent.get();
        tables.mdEmpty = empty.get();
    }
};

// Built on the first call and shared by all benchmarks. That call comes from a benchmark body,
// after main() has made the Qt application object and before the timed loop starts.
Download& download() {
    static Download d;
    return d;
}

// Keeps the prepared report without writing anything.
struct Keep final : ReportOutput {
    int pages = 0;
    void show(TfrxReport& r) override { pages = r.Prepared().pageCount(); }
};

void BM_AnimalReportLayout(benchmark::State& state) {
    auto& d = download();
    RecordingUi ui;
    Keep out;
    for (auto _ : state) printReadOut(dmupfwDataBase_FR3(), d.tables, "ALL", ui, out);
    state.counters["pages"] = out.pages;
    // With "ALL" each animal is printed twice, once in the total and once in its herd, which makes
    // 40,000 rows.
    state.counters["rows"] = 2 * kAnimals;
}

// choice "000": the 20,000 animals once; "ALL": the total and the four herds.
void BM_AnimalReportPdf(benchmark::State& state, const char* choice) {
    auto& d = download();
    RecordingUi ui;
    // Both choices write to this same path, so the size read after the loop is that of the last
    // run of this choice.
    const std::string pdf = d.dir.filePath(QStringLiteral("animals.pdf")).toStdString();
    PdfFileOutput out(pdf);
    for (auto _ : state) printReadOut(dmupfwDataBase_FR3(), d.tables, choice, ui, out);
    state.counters["pages"] = out.pages;
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(pdf)) / 1e6;
    // For comparing the pages of two builds (bench/report/compare.sh).
    if (const QByteArray keep = qgetenv("KV_BENCH_PDF_DIR"); !keep.isEmpty())
        std::filesystem::copy_file(pdf,
                                   std::filesystem::path(keep.toStdString()) / (std::string(choice) + ".pdf"),
                                   std::filesystem::copy_options::overwrite_existing);
}

BENCHMARK(BM_AnimalReportLayout)->Unit(benchmark::kMillisecond)->Iterations(3);
// The middle argument only labels the result, while the last one is passed on as the choice.
BENCHMARK_CAPTURE(BM_AnimalReportPdf, total_000, "000")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_AnimalReportPdf, all_herds, "ALL")->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform plugin when constructed.
    // "offscreen" needs no display, and a value already set is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
