/*
 * Turns a finished comparison of two kept downloads into a workbook of four sheets and builds the
 * file name from both downloads. The row counts of all four lists are checked first, then the
 * sheets are filled in memory, and the closing save is the one step that is given the target path.
 * Row 0 of each sheet holds the headings and the data starts at row 1.
 */
#include "outputs/xls/ComparisonWorkbook.h"

#include <initializer_list>

#include "framework/core/Errors.h"
#include "outputs/xls/Exports.h"
#include "outputs/xls/XlsWorkbook.h"

namespace kv::xls {
namespace {

// Checked before anything is written, so that an oversized comparison leaves no file behind.
void requireRows(std::string_view sheet, size_t dataRows) {
    // The extra row is the heading row, as these sheets have no footer; kMaxRows - 1 data rows
    // still pass.
    if (dataRows + 1 > static_cast<size_t>(XlsSheet::kMaxRows))
        throw KvError("arkusz \"" + std::string(sheet) + "\" miałby " + std::to_string(dataRows + 1) +
                      " wierszy, a arkusz XLS mieści najwyżej " + std::to_string(XlsSheet::kMaxRows));
}

void header(XlsSheet& sheet, std::initializer_list<std::string_view> names) {
    int col = 0;
    for (const std::string_view name : names) sheet.setText(0, col++, name);
}

void animalSheet(XlsWorkbook& wb, std::string_view name,
                 const std::vector<archive::ComparedAnimal>& animals) {
    XlsSheet& s = wb.addSheet(name);
    header(s, {"Numer identyfikacyjny", "Stado", "Grupa", "Rozpatrzono", "Typ użytkowy",
               "Kierunek użytkowania"});
    int row = 1;
    for (const auto& a : animals) {
        s.setText(row, 0, a.numer);
        s.setText(row, 1, a.stado);
        s.setText(row, 2, a.grupa);
        s.setText(row, 3, a.grupaOpis);
        s.setText(row, 4, a.typ);
        s.setText(row, 5, a.kierunek);
        ++row;
    }
}

}  // namespace

std::string comparisonFileName(const archive::KeptSummary& first, const archive::KeptSummary& second) {
    // exportTimeStamp replaces the colons of both times, which Windows does not allow in a file
    // name.
    return "Porównanie-" + exportFileProducer(first.producer) + " " + exportTimeStamp(first.downloadedAt) +
           " " + exportTimeStamp(second.downloadedAt) + ".XLS";
}

void writeComparisonWorkbook(const std::filesystem::path& file, const archive::KeptSummary& first,
                             const archive::KeptSummary& second, const archive::Comparison& comparison) {
    requireRows("Grupy", comparison.groups.size());
    requireRows("Przybyłe", comparison.came.size());
    requireRows("Ubyłe", comparison.left.size());
    requireRows("Zmiany", comparison.changed.size());
    XlsWorkbook wb;

    XlsSheet& groups = wb.addSheet("Grupy");
    // The two count columns are headed with their downloads' times, so that the sheet says
    // which is which without the file name.
    header(groups, {"ID", "Grupa", "Zakres wieku"});
    // header() has filled columns 0 to 2, so these three headings go on from column 3. The order
    // must match the loop below: before belongs to the first download, after to the second.
    groups.setText(0, 3, formatDateTime(first.downloadedAt));
    groups.setText(0, 4, formatDateTime(second.downloadedAt));
    groups.setText(0, 5, "Różnica");
    int row = 1;
    for (const auto& g : comparison.groups) {
        groups.setNumber(row, 0, g.id);
        groups.setText(row, 1, g.gt);
        groups.setText(row, 2, g.zakres);
        // A missing count leaves its cell unwritten, so it can be told from a count of 0; the
        // difference is written either way.
        if (g.before) groups.setNumber(row, 3, *g.before);
        if (g.after) groups.setNumber(row, 4, *g.after);
        groups.setNumber(row, 5, g.difference());
        ++row;
    }

    animalSheet(wb, "Przybyłe", comparison.came);
    animalSheet(wb, "Ubyłe", comparison.left);

    XlsSheet& changes = wb.addSheet("Zmiany");
    header(changes, {"Numer identyfikacyjny", "Stado", "Grupa przed", "Grupa po", "Rozpatrzono przed",
                     "Rozpatrzono po", "Typ użytkowy przed", "Typ użytkowy po", "Kierunek użytkowania przed",
                     "Kierunek użytkowania po"});
    // The counter is shared with the Grupy sheet and has to go back to 1, or the changes would
    // start below the row where the groups ended.
    row = 1;
    for (const auto& c : comparison.changed) {
        // Number and herd are taken from the later record alone; the other columns come in pairs,
        // before then after.
        changes.setText(row, 0, c.after.numer);
        changes.setText(row, 1, c.after.stado);
        changes.setText(row, 2, c.before.grupa);
        changes.setText(row, 3, c.after.grupa);
        changes.setText(row, 4, c.before.grupaOpis);
        changes.setText(row, 5, c.after.grupaOpis);
        changes.setText(row, 6, c.before.typ);
        changes.setText(row, 7, c.after.typ);
        changes.setText(row, 8, c.before.kierunek);
        changes.setText(row, 9, c.after.kierunek);
        ++row;
    }

    wb.save(file);
}

}  // namespace kv::xls
