#pragma once

#include <string>
#include <vector>

#include "app/core/DeclaredMaxima.h"
#include "app/core/MemTable.h"
#include "framework/core/UserInterface.h"
#include "outputs/report/ReportDataModule.h"

namespace kv::report {

// Template file names in Path_SZABLONY.
inline constexpr const char* TemplateRozczytane = "Rozczytane zwierzęta.fr3";
inline constexpr const char* TemplateGrupy = "Grupy technologiczne.fr3";
inline constexpr const char* TemplateRozczytaneFiltr = "Rozczytane zwierzęta z filtrem.fr3";
inline constexpr const char* TemplateTUKU = "Zgłoszenie zmieny TUKU.fr3";

// One herd slot in use, as the prints see it.
struct HerdPrintSlot {
    std::string kod;                       // herd code
    const core::MemTable* mdRZ = nullptr;  // read-out table
    const core::MemTable* mdGT = nullptr;  // group table
};

// The result tables a print reads. herds are slots 1 ... in use, in download order.
struct PrintTables {
    const core::MemTable* mdRZ00 = nullptr;
    const core::MemTable* mdGT00 = nullptr;
    const core::MemTable* mdProducent = nullptr;
    const core::MemTable* mdEmpty = nullptr;
    std::vector<HerdPrintSlot> herds;
    // The producer's declared maxima: when any is known, the group print of the total carries
    // the column "Zadekl."; without any it prints as it always did.
    core::KntrhMaksima maksima;
};

// Where a prepared report goes: the preview window (windows) or a PDF file (command line).
class ReportOutput {
  public:
    virtual ~ReportOutput() = default;
    // Before the template is loaded; a preview window is made here and takes the progress.
    virtual void attach(TfrxReport& /*report*/) {}
    // The report is prepared; show it (modally) or write it.
    virtual void show(TfrxReport& report) = 0;
    // Always called last once attach ran, also when a step failed.
    virtual void detach(TfrxReport& /*report*/) {}
};

// Writes the prepared report to a PDF file.
class PdfFileOutput final : public ReportOutput {
  public:
    explicit PdfFileOutput(std::string path, PdfOptions options = {})
        : m_path(std::move(path)), m_options(std::move(options)) {}
    void show(TfrxReport& report) override {
        report.ExportToPdf(m_path, m_options);
        pages = report.Prepared().pageCount();
    }
    int pages = 0;  // of the last report written

  private:
    std::string m_path;
    PdfOptions m_options;
};

// Binds frxDBDataset30 to mdProducent and frxDBDataset1 ... frxDBDataset20 to mdEmpty.
void Set_On_Start_frxDBDataset(TdmupfwDataBase_FR3& dm, const PrintTables& tables);

// frxDBDataset1 ... frxDBDataset20 for n from 1 to 20; nullptr otherwise.
TfrxDBDataset* Get_frxDBDataset(TdmupfwDataBase_FR3& dm, int n);

// Where the read-out and group prints stand while they place the herds' sections.
struct StadoPlacement {
    int slot = 1;  // next report slot
    bool totalPrinted = false;
    bool placed = false;  // a herd's section has been placed
};

// Binds the next report slot to the herd's table, writes "Stado: " and the herd code into the
// template's MV<slot> and, when no total is printed, clears the start-new-page flag of
// Header<slot> for the first herd placed.
void Do_Stado(TdmupfwDataBase_FR3& dm, StadoPlacement& at, const std::string& kod,
              const core::MemTable& table);

// The common procedure of every print: resets the data sets, checks the template in
// Path_SZABLONY (a missing one gives "Nie znaleziono szablonu: ..." titled "Bład...", and
// false), loads it, lets `bind` bind the print's data, prepares the report and hands it to the
// output. Errors of the engine (TemplateError, IoError) go on to the caller after the output
// was detached. True when the report reached the output.
bool printReport(TdmupfwDataBase_FR3& dm, const PrintTables& tables, const std::string& templateFile,
                 UserInterface& ui, ReportOutput& output,
                 const std::function<void(TdmupfwDataBase_FR3&)>& bind);

// "Wydruk rozczytanych zwierząt": choice is "ALL", "000" or a herd code (the herd-choice dialog
// ran before). This and the next two show "Brak danych do wydruku" (title "Informacja") and
// produce nothing, returning false, while mdRZ00 holds no animal.
bool printReadOut(TdmupfwDataBase_FR3& dm, const PrintTables& tables, const std::string& choice,
                  UserInterface& ui, ReportOutput& output);
// "Wydruk grup technologicznych".
bool printGroups(TdmupfwDataBase_FR3& dm, const PrintTables& tables, const std::string& choice,
                 UserInterface& ui, ReportOutput& output);
// "Wydruk" of the total tab: the rows of mdRZ00 that pass the total grid's filter, in the grid's
// order (group rows left out), are copied into mdRaport1 and printed with their marks.
bool printFiltered(TdmupfwDataBase_FR3& dm, const PrintTables& tables, const std::vector<int>& gridRows,
                   UserInterface& ui, ReportOutput& output);
// The usage-change confirmation: mdTUKU as frxDBDataset1.
bool Raport_TUKU(TdmupfwDataBase_FR3& dm, const PrintTables& tables, const core::MemTable& mdTUKU,
                 UserInterface& ui, ReportOutput& output);

// The full path of a template in Path_SZABLONY.
std::string templatePath(const std::string& templateFile);

}  // namespace kv::report
