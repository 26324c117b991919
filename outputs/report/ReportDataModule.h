#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/core/MemTable.h"
#include "framework/core/DateTime.h"
#include "outputs/report/PreparedReport.h"
#include "outputs/report/ReportData.h"
#include "outputs/report/ReportPainter.h"
#include "outputs/report/ReportTemplate.h"

class QPagedPaintDevice;

namespace kv::report {

// Exposes one bound table to templates under its user name ("frxDBDataset4"). The adapter
// never changes the table or its cursor.
class TfrxDBDataset {
  public:
    explicit TfrxDBDataset(std::string userName) : m_userName(std::move(userName)) {}
    TfrxDBDataset(const TfrxDBDataset&) = delete;
    TfrxDBDataset& operator=(const TfrxDBDataset&) = delete;

    const std::string& UserName() const { return m_userName; }

    // nullptr unbinds: templates then see an empty data set.
    void setDataSet(const core::MemTable* table);
    // Any other source; the caller keeps it alive while it is bound.
    void setSource(const DataSource* source);
    const core::MemTable* dataSet() const { return m_table; }
    const DataSource* source() const { return m_source; }

  private:
    std::string m_userName;
    const core::MemTable* m_table = nullptr;
    std::unique_ptr<MemTableSource> m_tableSource;
    const DataSource* m_source = nullptr;
};

enum class ProgressKind { Preparing, Exporting, Printing };

// Where the report tells of long work; the preview window shows it in its status bar.
struct ReportProgress {
    std::function<void(ProgressKind)> onStart;
    std::function<void(int page)> onProgress;
    std::function<void()> onStop;
};

// The report object: one template at a time, its data sets, and the prepared pages.
class TfrxReport {
  public:
    // Which data set a template name stands for; the data module sets it.
    using DataSetLookup = std::function<const TfrxDBDataset*(const std::string& userName)>;

    TfrxReport();

    // Replaces the template; throws TemplateError (the previous template is then gone too).
    void LoadFromFile(const std::string& path);
    bool hasTemplate() const { return m_template != nullptr; }
    const std::string& FileName() const { return m_fileName; }
    ReportTemplate* templ() { return m_template.get(); }

    // A text object or a band of the loaded template by name; nullptr when there is none.
    ReportObject* FindObject(const std::string& name);
    Band* FindBand(const std::string& name);
    // Sets a text object's text; throws TemplateError for a bad expression in it.
    static void SetText(ReportObject& object, const std::string& text) { object.setText(text); }

    // Lays the template out over the bound data into Prepared(), replacing what was there.
    // Throws TemplateError when nothing is loaded or the template and the data do not fit.
    void PrepareReport();
    const PreparedReport& Prepared() const { return m_prepared; }
    // A prepared report read back from a file replaces the pages (the template stays).
    void setPrepared(PreparedReport prepared) { m_prepared = std::move(prepared); }

    // The prepared pages as a PDF; throws IoError.
    void ExportToPdf(const std::string& path, const PdfOptions& options = {});
    // The prepared pages onto a printer (or any paged device), pages from..to (0 = last).
    void Print(QPagedPaintDevice& device, int from = 1, int to = 0);

    void setDataSetLookup(DataSetLookup lookup) { m_lookup = std::move(lookup); }
    // What [DATE] prints; the machine's date unless a test fixes it.
    void setClock(std::function<TDateTime()> clock) { m_clock = std::move(clock); }
    ReportProgress progress;

  private:
    void start(ProgressKind kind);
    void stop();

    std::unique_ptr<ReportTemplate> m_template;
    std::string m_fileName;
    PreparedReport m_prepared;
    DataSetLookup m_lookup;
    std::function<TDateTime()> m_clock;
};

// The report data module: the report object and the thirty data sets frxDBDataset1 ...
// frxDBDataset30 that every template sees; one lives for the whole run and every print
// reuses it.
class TdmupfwDataBase_FR3 {
  public:
    static constexpr int DataSetCount = 30;

    TdmupfwDataBase_FR3();
    TdmupfwDataBase_FR3(const TdmupfwDataBase_FR3&) = delete;
    TdmupfwDataBase_FR3& operator=(const TdmupfwDataBase_FR3&) = delete;

    TfrxReport frxReport;

    // frxDBDataset1 ... frxDBDataset30; throws std::out_of_range outside 1..30.
    TfrxDBDataset& frxDBDataset(int n) { return *m_dataSets.at(n - 1); }
    const TfrxDBDataset& frxDBDataset(int n) const { return *m_dataSets.at(n - 1); }
    // By user name, case-blind; nullptr for any other name.
    const TfrxDBDataset* findDataSet(const std::string& userName) const;

    // The copy of the total grid's filtered rows for the filtered print.
    core::MemTable mdRaport1;

  private:
    std::array<std::unique_ptr<TfrxDBDataset>, DataSetCount> m_dataSets;
};

// The module of the running program, made on first use.
TdmupfwDataBase_FR3& dmupfwDataBase_FR3();

}  // namespace kv::report
