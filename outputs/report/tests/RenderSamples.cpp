// Renders each bundled report from a small made-up download to PDF, for the README's pictures
// (templates/render-samples.sh turns their first pages into PNG files).
#include <QTemporaryDir>
#include <cstdio>

#include "framework/core/AppPaths.h"
#include "outputs/report/ReportCommands.h"
#include "outputs/report/ReportPrints.h"
#include "outputs/report/TemplateInstall.h"
#include "outputs/report/tests/TestTables.h"

using namespace kv;
using namespace kv::report;
using namespace kv::report::test;

// Fills the tables once, then prints four reports from them, one PDF each, into the folder named
// by the first argument. Returns 2 when the folder is missing from the command line, 1 when a
// print fails and 0 when all four are written.
int main(int argc, char** argv) {
    // As the command line does it: no application object of its own.
    ensureGuiApplication();
    if (argc < 2) {
        std::fprintf(stderr, "użycie: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string outDir = std::string(argv[1]) + "/";
    QTemporaryDir dir;
    // Points the template path at a temporary directory before installing, so the samples come
    // from the bundled templates and not from copies a user has edited.
    Path_SZABLONY = dir.path().toStdString() + "/";
    installTemplates();

    auto total = readOutTable("mdRZ00", true);
    auto totalGroups = groupTable("mdGT00");
    auto producent = producerTable();
    auto empty = readOutTable("mdEmpty");
    const char* groupNames[] = {"Cielęta do 150kg", "Opasy od 150kg do 220kg", "Opasy od 220kg do 300kg",
                                "Jałówki od 6 do 19 miesięcy", "Krowy mamki"};
    struct Row {
        int id;
        const char* gt;
        const char* range;
    } catalogue[] = {{10, "Dizevirez opasów", "-"},
                     {11, "  - waga <= 150 kg", "Wiek <= 3"},
                     {12, "  - waga od 150 do 220 kg", "3 > Wiek <= 4"},
                     {13, "  - waga od 220 do 300 kg", "4 > Wiek <= 6"},
                     {14, "  - waga od 300 do 450 kg", "6 > Wiek <= 10"},
                     {15, "  - waga powyżej 450 kg", "10 > Wiek"},
                     {26, "Cielęta", "-"},
                     {27, "  - do 150 kg", "Wiek <= 3"},
                     {30, "Jałówki", "6 > Wiek <= 24"},
                     {31, "Krowy", "24 > Wiek"}};
    // Owners of the herd tables. The PrintTables below holds plain pointers to them, so they have
    // to live until the last job has run.
    std::unique_ptr<core::MemTable> rz[2], gt[2];
    PrintTables tables;
    const char* codes[] = {"001", "002"};
    // One counter for each catalogue row, added up over both herds.
    std::vector<int> totalCounts(std::size(catalogue), 0);
    for (int h = 0; h < 2; ++h) {
        rz[h] = readOutTable(std::string("mdRZ0") + char('1' + h));
        gt[h] = groupTable(std::string("mdGT0") + char('1' + h));
        std::vector<int> counts(std::size(catalogue), 0);
        // 40 animals in the first herd and 65 in the second, 105 rows in the total.
        for (int a = 0; a < 40 + 25 * h; ++a) {
            // The step of 100 per herd keeps the numbers apart: the first herd uses multipliers 0
            // to 39, the second 100 to 164. For h = 0, a = 1 the result is PL0512424861.
            const std::string nr =
                "PL0" + std::to_string(51234567 + 7919 * (a + 100 * h)) + std::to_string(a % 10);
            const int g = a % 5;
            // As 7 and 30 share no factor, 1 + (a * 7) % 30 goes through all values from 1 to 30
            // before repeating: a = 5 gives 6. The same values go to the herd and to the total,
            // but only the total gets the extra flag, on every seventh animal.
            addAnimal(*rz[h], nr, 1 + (a * 7) % 30, codes[h], groupNames[g]);
            addAnimal(*total, nr, 1 + (a * 7) % 30, codes[h], groupNames[g], a % 7 == 0);
            // Maps the five group names to catalogue indexes: 0 to 3 become rows 1 to 4, and 4,
            // the cows, becomes 1 + 4 + 4 = 9, the last row. Inserting a catalogue row would shift
            // these indexes.
            const int row = 1 + a % 5 + (a % 5 >= 4 ? 4 : 0);
            ++counts[row];
            ++totalCounts[row];
        }
        // The whole catalogue is listed for each herd. A row without animals gets no number
        // instead of a zero.
        for (std::size_t i = 0; i < std::size(catalogue); ++i)
            addGroup(*gt[h], catalogue[i].id, catalogue[i].gt, catalogue[i].range,
                     counts[i] ? std::optional<int>(counts[i]) : std::nullopt);
        tables.herds.push_back({codes[h], rz[h].get(), gt[h].get()});
    }
    // Has to follow the herd loop, because totalCounts is complete only then: each of the five
    // rows in use ends at 8 + 13 = 21.
    for (std::size_t i = 0; i < std::size(catalogue); ++i)
        addGroup(*totalGroups, catalogue[i].id, catalogue[i].gt, catalogue[i].range,
                 totalCounts[i] ? std::optional<int>(totalCounts[i]) : std::nullopt);
    tables.mdRZ00 = total.get();
    tables.mdGT00 = totalGroups.get();
    tables.mdProducent = producent.get();
    tables.mdEmpty = empty.get();

    core::MemTable tuku("mdTUKU", tukuFields());
    for (int i = 0; i < 6; ++i) {
        tuku.append();
        tuku.setString("STADO", codes[i % 2]);
        // std::get throws when the cell holds another type, so a cell at the variant's first
        // alternative is replaced by an empty text. The rows used are 0, 3 and so on to 15, well
        // inside the 105.
        tuku.setString("NumerIdentyfikacyjny",
                       total->cell(i * 3, 0).index() ? std::get<std::string>(total->cell(i * 3, 0)) : "");
        tuku.setString("TU_OLD", "Mięsny");
        tuku.setString("TU_NEW", "Mięsny");
        tuku.setString("KU_OLD", "Hodowlany");
        tuku.setString("KU_NEW", "MIOP");
        // One refused request among six, so the sample shows both outcomes. It gets errors and a
        // message but no document number or status; the others get the reverse.
        if (i == 4) {
            tuku.setString("BLEDY", "KB: 3012->Zwierzę nie przebywa w siedzibie stada; ");
            tuku.setString("Komunikat", "Dokument nie został przyjęty");
        } else {
            tuku.setString("NumerDokumentu", "ZKU/2026/00" + std::to_string(4711 + i));
            // Code and description use the same test on i and must stay paired: rows 0 and 3 are
            // still being checked, rows 1, 2 and 5 are approved.
            tuku.setInteger("ST_KOD", i % 3 ? 7 : 3);
            tuku.setString("ST_OPIS", i % 3 ? "Zatwierdzony" : "W trakcie weryfikacji");
        }
        tuku.post();
    }

    RecordingUi ui;
    auto& dm = dmupfwDataBase_FR3();
    std::vector<int> gridRows;
    // Every third row of the total, 0 to 102, stands in for a filtered grid and gives 35 animals.
    for (int r = 0; r < total->recordCount(); r += 3) gridRows.push_back(r);
    // The functions capture by reference, so they must be called while the tables above are alive,
    // as the loop below does.
    struct Job {
        const char* file;
        std::function<bool(ReportOutput&)> print;
    } jobs[] = {
        {"rozczytane-zwierzeta.pdf", [&](ReportOutput& o) { return printReadOut(dm, tables, "ALL", ui, o); }},
        {"grupy-technologiczne.pdf", [&](ReportOutput& o) { return printGroups(dm, tables, "ALL", ui, o); }},
        {"rozczytane-zwierzeta-z-filtrem.pdf",
         [&](ReportOutput& o) { return printFiltered(dm, tables, gridRows, ui, o); }},
        {"zgloszenie-zmiany-tuku.pdf", [&](ReportOutput& o) { return Raport_TUKU(dm, tables, tuku, ui, o); }},
    };
    // Stops at the first failed print; files finished before it stay in the folder.
    for (auto& job : jobs) {
        PdfFileOutput out(outDir + job.file);
        if (!job.print(out)) {
            for (auto& m : ui.messages) std::fprintf(stderr, "%s\n", m.text.c_str());
            return 1;
        }
        // The page count is read after the print, as the output knows it only once the report has
        // been passed to it.
        std::printf("%s: %d stron\n", job.file, out.pages);
    }
    return 0;
}
