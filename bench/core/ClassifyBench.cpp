// The table work of a download without the registry: 20 herds of 500 animals written into the
// read-out tables of the total and of their herd, classified and counted into the group tables,
// as the herd read-out does once each animal's details are in. The tables are emptied and the
// group catalogue written again before each run, as a new download does.
//
//   bench_classify      Google Benchmark run; BM_Decide is the classification decision alone

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/core/ResultTables.h"
#include "app/core/TechGroups.h"

namespace {

using namespace kv;

struct SilentUi : UserInterface {
    void message(const std::string&, const std::string&, MessageIcon) override {}
    bool question(const std::string&, const std::string&) override { return false; }
};

constexpr int kHerds = 20;
constexpr int kAnimals = 500;

const TDateTime kWelfare = EncodeDate(2026, 12, 15);

registry::TKodOpisRec kodOpis(const char* kod, const char* opis) {
    registry::TKodOpisRec r;
    r.kod = kod;
    r.opis = opis;
    return r;
}

// One herd of varied animals: both sexes, the three types and five directions, ages from days
// to years, a third of them calves of cows in the same herd.
registry::TZZIInfoList makeHerd(int herd) {
    static const registry::TKodOpisRec types[] = {kodOpis("ML", "Mleczny"), kodOpis("MI", "Mięsny"),
                                                  kodOpis("KO", "Kombinowany")};
    static const registry::TKodOpisRec directions[] = {
        kodOpis("ML", "Mleczny"), kodOpis("MI", "Mięsny"), kodOpis("OP", "Opasowy"),
        kodOpis("MIOP", "Mięsno-opasowy"), kodOpis("MLOP", "Mleczno-opasowy")};
    registry::TZZIInfoList list;
    char buf[32];
    for (int i = 0; i < kAnimals; ++i) {
        registry::TZZIInfoClass a;
        std::snprintf(buf, sizeof buf, "PL%03d%09d", herd, 100000000 + i);
        a.numerIdentyfikacyjnyZwierzecia = buf;
        std::snprintf(buf, sizeof buf, "012345678-%03d", herd);
        a.numerDzialalnosci = buf;
        a.plec = i % 2 ? kodOpis("XX", "Samica") : kodOpis("XY", "Samiec");
        a.typUzytkowy = types[i % 3];
        a.kierunekUzytkownia = directions[i % 5];
        a.kodRasy = kodOpis("HO", "Holsztyńsko-fryzyjska");
        a.dataUrodzenia = kWelfare - 10 - (i * 37) % 3000;
        a.dataPrzybyciaDoDzialalnosci = a.dataUrodzenia + 3;
        if (i % 3 == 0 && i > 0) {
            std::snprintf(buf, sizeof buf, "PL%03d%09d", herd, 100000000 + (i * 7) % kAnimals);
            a.numerIdentyfikacyjnyMatki = buf;
        }
        a.srodkiIdentyfikacji.resize(2);
        a.czyMatka = i % 4 == 1;
        list.push_back(std::move(a));
    }
    return list;
}

const std::vector<registry::TZZIInfoList>& herds() {
    static const std::vector<registry::TZZIInfoList> h = [] {
        std::vector<registry::TZZIInfoList> out;
        for (int i = 1; i <= kHerds; ++i) out.push_back(makeHerd(i));
        return out;
    }();
    return h;
}

const core::PracticeSwitches kSwitches{true, true, true};

void emptyTables(core::ResultTables& tables, core::TechGroups& groups) {
    for (int slot = 0; slot < core::HerdSlotCount; ++slot) {
        tables.EmpyTable(tables.mdRZ(slot));
        tables.EmpyTable(tables.mdGT(slot));
    }
    tables.setSlotsInUse(0);
    groups.PreFill_Tables(kSwitches, core::AgeThresholds{});
}

// What the herd read-out does with one animal once its details are in; the calves of the herd
// were gathered as its list was read.
void readAnimal(core::ResultTables&, core::TechGroups& groups, registry::TZZIInfoList& animals, std::size_t i,
                int slot, const std::string& kod, const core::CalfAges& calves, UserInterface& ui) {
    registry::TZZIInfoClass& animal = animals[i];
    const bool unborn = core::bornAfter(animal, kWelfare);
    animal.wiek = unborn ? 0 : core::MyMonthsBetween(kWelfare, animal.dataUrodzenia);
    std::optional<int> shownAge;
    if (!unborn && !isNoDate(animal.dataUrodzenia)) shownAge = animal.wiek;
    groups.readOut(animal, shownAge, kod, slot, calves, ui);
}

void BM_ReadOutAndClassify(benchmark::State& state) {
    core::ResultTables tables;
    core::TechGroups groups(tables);
    SilentUi ui;
    std::vector<registry::TZZIInfoList> lists = herds();
    for (auto _ : state) {
        state.PauseTiming();
        emptyTables(tables, groups);
        lists = herds();
        state.ResumeTiming();
        for (int h = 0; h < kHerds; ++h) {
            char kod[8];
            std::snprintf(kod, sizeof kod, "%03d", h + 1);
            const int slot = tables.takeSlot(kod);
            registry::TZZIInfoList& animals = lists[static_cast<std::size_t>(h)];
            core::CalfAges calves(kWelfare);
            for (const registry::TZZIInfoClass& a : animals) calves.add(a);
            core::TechGroups::CountBatch counting(groups);
            for (std::size_t i = 0; i < animals.size(); ++i)
                readAnimal(tables, groups, animals, i, slot, kod, calves, ui);
        }
        benchmark::DoNotOptimize(tables.mdGT00().recordCount());
    }
    state.counters["animals"] = kHerds * kAnimals;
}
BENCHMARK(BM_ReadOutAndClassify)->Unit(benchmark::kMillisecond)->Iterations(20);

// The floor: the decisions alone, with the same ages.
void BM_Decide(benchmark::State& state) {
    core::ResultTables tables;
    core::TechGroups groups(tables);
    groups.PreFill_Tables(kSwitches, core::AgeThresholds{});
    std::vector<registry::TZZIInfoList> lists = herds();
    for (auto& animals : lists)
        for (auto& a : animals) a.wiek = core::MyMonthsBetween(kWelfare, a.dataUrodzenia);
    for (auto _ : state) {
        for (const auto& animals : lists)
            for (const auto& a : animals) benchmark::DoNotOptimize(groups.decide(a, 0).row);
    }
    state.counters["animals"] = kHerds * kAnimals;
}
BENCHMARK(BM_Decide)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
