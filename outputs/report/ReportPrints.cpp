/*
 * Prints the read-out results by binding their tables to the numbered data sets of a report
 * template. The herd, group and filtered prints first refuse when the template or the rows are
 * missing, then pass printReport a callback that does their binding. printReport runs that
 * callback after the template is loaded and before the report is prepared, because the callback
 * may change bands and texts of the loaded template. Data sets 1 to 20 carry the herds or a single
 * list, 29 the total and 30 the producer.
 */
#include "outputs/report/ReportPrints.h"

#include <filesystem>

#include "framework/core/AppPaths.h"
#include "framework/core/Utf8Path.h"
#include "outputs/report/DeclaredColumn.h"

namespace kv::report {

namespace {

std::string formatMissing(const std::string& path) {
    // "Nie znaleziono szablonu: \"%s\""
    return "Nie znaleziono szablonu: \"" + path + "\"";
}

// The error_code overload keeps an unreadable path from throwing, so it counts as missing. A
// directory with the template's name counts as missing too.
bool templateMissing(const std::string& templateFile, UserInterface& ui) {
    const std::string path = templatePath(templateFile);
    std::error_code ec;
    if (std::filesystem::is_regular_file(pathFromUtf8(path), ec)) return false;
    ui.message("Bład...", formatMissing(path), MessageIcon::Error);
    return true;
}

// No animal in the total table: the prints of the download say so and produce nothing. A
// missing template is the first thing to tell, as it stops every print.
bool cannotPrint(const PrintTables& tables, const std::string& templateFile, UserInterface& ui) {
    if (templateMissing(templateFile, ui)) return true;
    if (tables.mdRZ00 && tables.mdRZ00->recordCount() > 0) return false;
    ui.message("Informacja", "Brak danych do wydruku", MessageIcon::Information);
    return true;
}

// "ALL" prints the total and each herd that has a table, "000" binds the total, and another code
// leaves data set 29 empty and places just the herd with that code.
bool herdPrint(TdmupfwDataBase_FR3& dm, const PrintTables& tables, const std::string& choice,
               UserInterface& ui, ReportOutput& output, bool groups) {
    if (cannotPrint(tables, groups ? TemplateGrupy : TemplateRozczytane, ui)) return false;
    // Bound for the whole print, so it lives until the report is prepared.
    std::unique_ptr<core::MemTable> declaredTotal;
    return printReport(
        dm, tables, groups ? TemplateGrupy : TemplateRozczytane, ui, output, [&](TdmupfwDataBase_FR3& m) {
            StadoPlacement at;
            const core::MemTable* total = groups ? tables.mdGT00 : tables.mdRZ00;
            if (choice == "ALL" || choice == "000") {
                // The declared column is added only to the group total, and only when a maximum is
                // known. The column goes into the loaded template, so this has to run inside the
                // callback.
                if (groups && total && core::maximaKnown(tables.maksima) && m.frxReport.templ()) {
                    declaredTotal = declaredGroupTable(*total, tables.maksima);
                    total = declaredTotal.get();
                    addDeclaredColumn(*m.frxReport.templ(), "MasterData29", "frxDBDataset29");
                }
                m.frxDBDataset(29).setDataSet(total);
                // Tells Do_Stado that a total stands ahead of the herds, so the first herd header
                // keeps its page break.
                at.totalPrinted = true;
            } else {
                m.frxDBDataset(29).setDataSet(tables.mdEmpty);
            }
            for (const auto& herd : tables.herds) {
                if (choice != "ALL" && herd.kod != choice) continue;
                // Twenty adapters take at most twenty herd slots.
                if (at.slot > 20) break;
                // A herd without a table takes no slot. If the second of three herds has none, the
                // third is placed in slot 2.
                const core::MemTable* table = groups ? herd.mdGT : herd.mdRZ;
                if (!table) continue;
                Do_Stado(m, at, herd.kod, *table);
            }
        });
}

}  // namespace

std::string templatePath(const std::string& templateFile) {
    return Path_SZABLONY + templateFile;
}

// Clears what an earlier print left bound, so slots this print doesn't fill show no old rows. Data
// set 29 is not reset here; herdPrint binds it on both of its paths.
void Set_On_Start_frxDBDataset(TdmupfwDataBase_FR3& dm, const PrintTables& tables) {
    dm.frxDBDataset(30).setDataSet(tables.mdProducent);
    for (int n = 1; n <= 20; ++n) dm.frxDBDataset(n).setDataSet(tables.mdEmpty);
}

TfrxDBDataset* Get_frxDBDataset(TdmupfwDataBase_FR3& dm, int n) {
    if (n < 1 || n > 20) return nullptr;
    return &dm.frxDBDataset(n);
}

void Do_Stado(TdmupfwDataBase_FR3& dm, StadoPlacement& at, const std::string& kod,
              const core::MemTable& table) {
    TfrxDBDataset* ds = Get_frxDBDataset(dm, at.slot);
    if (!ds) return;
    ds->setDataSet(&table);
    if (ReportObject* mv = dm.frxReport.FindObject("MV" + std::to_string(at.slot)))
        // The herd code goes in as a literal, so a bracket in it cannot become an expression.
        TfrxReport::SetText(
            *mv, "Stado: " + [&] {
                std::string escaped;
                // A herd code "A[1" is written as "A[[1", which parseTextExpressions turns back
                // into "A[1". A closing bracket outside an expression is plain text and needs no
                // doubling.
                for (char c : kod) escaped += c == '[' ? std::string("[[") : std::string(1, c);
                return escaped;
            }());
    // With no total ahead, the first herd has nothing to be separated from, so its header must not
    // ask for a new page. Later herds keep the template's setting.
    if (!at.totalPrinted && !at.placed)
        if (Band* header = dm.frxReport.FindBand("Header" + std::to_string(at.slot)))
            header->startNewPage = false;
    // The slot is used up even if the template has no MV or Header object for it, as its data set
    // is already bound.
    at.placed = true;
    ++at.slot;
}

bool printReport(TdmupfwDataBase_FR3& dm, const PrintTables& tables, const std::string& templateFile,
                 UserInterface& ui, ReportOutput& output,
                 const std::function<void(TdmupfwDataBase_FR3&)>& bind) {
    Set_On_Start_frxDBDataset(dm, tables);
    if (templateMissing(templateFile, ui)) return false;
    const std::string path = templatePath(templateFile);
    // The destructor detaches the output on every way out after attach: success, a template error,
    // or an exception passing through. It is built after attach, so an attach that throws is not
    // followed by detach.
    struct Detach {
        ReportOutput& out;
        TfrxReport& report;
        ~Detach() { out.detach(report); }
    };
    output.attach(dm.frxReport);
    Detach detach{output, dm.frxReport};
    // A template edited by hand or cut short is a file the user can fix, not a fault of the program.
    try {
        dm.frxReport.LoadFromFile(path);
        if (bind) bind(dm);
        dm.frxReport.PrepareReport();
    } catch (const TemplateError& e) {
        // A TemplateError from loading, binding or preparing ends here as a message. Other
        // exceptions pass to the caller.
        ui.message("Bład...", "Nie można wczytać szablonu wydruku " + path + ": " + e.reason(),
                   MessageIcon::Error);
        return false;
    }
    // Stands outside the try block, so a failure while showing or writing is not reported as a bad
    // template.
    output.show(dm.frxReport);
    return true;
}

bool printReadOut(TdmupfwDataBase_FR3& dm, const PrintTables& tables, const std::string& choice,
                  UserInterface& ui, ReportOutput& output) {
    return herdPrint(dm, tables, choice, ui, output, false);
}

bool printGroups(TdmupfwDataBase_FR3& dm, const PrintTables& tables, const std::string& choice,
                 UserInterface& ui, ReportOutput& output) {
    return herdPrint(dm, tables, choice, ui, output, true);
}

bool printFiltered(TdmupfwDataBase_FR3& dm, const PrintTables& tables, const std::vector<int>& gridRows,
                   UserInterface& ui, ReportOutput& output) {
    if (cannotPrint(tables, TemplateRozczytaneFiltr, ui)) return false;
    return printReport(dm, tables, TemplateRozczytaneFiltr, ui, output, [&](TdmupfwDataBase_FR3& m) {
        // The rows go into a table of the data module, which outlives this callback; a local table
        // would be gone before PrepareReport reads it.
        core::MemTable& raport = m.mdRaport1;
        raport.setReadOnly(false);
        raport.clear();
        if (tables.mdRZ00) {
            const core::MemTable& total = *tables.mdRZ00;
            // Fields are paired by name once, ahead of the row loop. A field of mdRaport1 that
            // mdRZ00 lacks is left unset in each row.
            std::vector<std::pair<int, int>> map;  // mdRaport1 field -> mdRZ00 field
            for (int f = 0; f < raport.fieldCount(); ++f) {
                const int src = total.fieldIndex(raport.field(f).name);
                if (src >= 0) map.emplace_back(f, src);
            }
            raport.beginBulk();
            try {
                for (int row : gridRows) {
                    if (row < 0 || row >= total.recordCount()) continue;
                    raport.append();
                    for (auto [dst, src] : map) raport.setValue(dst, total.cell(row, src));
                    raport.post();
                }
            } catch (...) {
                // Drops the half-filled row and closes the bulk section before the error goes on,
                // so beginBulk is matched on this path too.
                raport.cancel();
                raport.endBulk();
                throw;
            }
            raport.endBulk();
        }
        m.frxDBDataset(1).setDataSet(&raport);
    });
}

// Does not go through cannotPrint, so an empty mdRZ00 doesn't stop it. printReport still checks
// the template.
bool Raport_TUKU(TdmupfwDataBase_FR3& dm, const PrintTables& tables, const core::MemTable& mdTUKU,
                 UserInterface& ui, ReportOutput& output) {
    return printReport(dm, tables, TemplateTUKU, ui, output,
                       [&](TdmupfwDataBase_FR3& m) { m.frxDBDataset(1).setDataSet(&mdTUKU); });
}

}  // namespace kv::report
