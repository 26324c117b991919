/*
 * Binds tables to the data set names used in templates and takes one report from its template
 * through prepared pages to a PDF or printer. The module's constructor gives the report a lookup
 * into its data sets; PrepareReport passes that lookup to the layout and stores the pages, which
 * ExportToPdf and Print then read. The template must be loaded and the tables bound before
 * PrepareReport.
 */
#include "outputs/report/ReportDataModule.h"

#include "app/core/ResultTables.h"
#include "outputs/report/ReportFonts.h"
#include "outputs/report/ReportLayout.h"

namespace kv::report {

// The adapter refers to the table without owning it. m_source is set last, from the new adapter,
// because replacing m_tableSource destroys the one it may have pointed to.
void TfrxDBDataset::setDataSet(const core::MemTable* table) {
    m_table = table;
    m_tableSource = table ? std::make_unique<MemTableSource>(*table) : nullptr;
    m_source = m_tableSource.get();
}

void TfrxDBDataset::setSource(const DataSource* source) {
    m_table = nullptr;
    m_tableSource.reset();
    m_source = source;
}

TfrxReport::TfrxReport() : m_clock([] { return Today(); }) {}

void TfrxReport::LoadFromFile(const std::string& path) {
    m_template.reset();
    m_fileName.clear();
    m_template = loadTemplate(path);
    m_fileName = path;
}

ReportObject* TfrxReport::FindObject(const std::string& name) {
    return m_template ? m_template->findObject(name) : nullptr;
}

Band* TfrxReport::FindBand(const std::string& name) {
    return m_template ? m_template->findBand(name) : nullptr;
}

void TfrxReport::start(ProgressKind kind) {
    if (progress.onStart) progress.onStart(kind);
}

void TfrxReport::stop() {
    if (progress.onStop) progress.onStop();
}

void TfrxReport::PrepareReport() {
    if (!m_template) throw TemplateError("Nie wczytano szablonu raportu");
    struct StopGuard {
        TfrxReport& r;
        ~StopGuard() { r.stop(); }
    };
    registerReportFonts();
    start(ProgressKind::Preparing);
    // Made right after start, so onStop follows also when the layout throws. A missing template is
    // refused before either is called.
    StopGuard guard{*this};
    LayoutOptions options;
    options.today = m_clock ? m_clock() : NoDate;
    options.onPage = [this](int page) {
        if (progress.onProgress) progress.onProgress(page);
    };
    // There are two kinds of nothing here: nullopt for a name that no data set has, which the
    // layout reports as an error, and a null source for a data set with nothing bound, which it
    // treats as empty.
    const DataSetResolver resolver = [this](const std::string& name) -> std::optional<const DataSource*> {
        const TfrxDBDataset* ds = m_lookup ? m_lookup(name) : nullptr;
        if (!ds) return std::nullopt;
        return ds->source();
    };
    // Assigned after the layout has returned, so a failed one leaves the earlier pages in place.
    m_prepared = prepareReport(*m_template, resolver, options);
}

void TfrxReport::ExportToPdf(const std::string& path, const PdfOptions& options) {
    start(ProgressKind::Exporting);
    struct StopGuard {
        TfrxReport& r;
        ~StopGuard() { r.stop(); }
    } guard{*this};
    writePdf(m_prepared, path, options, progress.onProgress);
}

void TfrxReport::Print(QPagedPaintDevice& device, int from, int to) {
    start(ProgressKind::Printing);
    struct StopGuard {
        TfrxReport& r;
        ~StopGuard() { r.stop(); }
    } guard{*this};
    paintPages(device, m_prepared, from, to, progress.onProgress);
}

namespace {
// The herd read-out fields and the mark: what the total grid shows of a row.
std::vector<core::FieldDef> raport1Fields() {
    std::vector<core::FieldDef> f = core::readOutFields(false);
    f.push_back({std::string(core::fld::ZAZNACZONE), core::FieldType::Boolean});
    return f;
}
}  // namespace

TdmupfwDataBase_FR3::TdmupfwDataBase_FR3() : mdRaport1("mdRaport1", raport1Fields()) {
    for (int i = 0; i < DataSetCount; ++i)
        m_dataSets[i] = std::make_unique<TfrxDBDataset>("frxDBDataset" + std::to_string(i + 1));
    // The lookup holds this, so the module must stay at its address; it cannot be copied.
    frxReport.setDataSetLookup([this](const std::string& name) { return findDataSet(name); });
}

const TfrxDBDataset* TdmupfwDataBase_FR3::findDataSet(const std::string& userName) const {
    for (const auto& ds : m_dataSets)
        if (sameName(ds->UserName(), userName)) return ds.get();
    return nullptr;
}

TdmupfwDataBase_FR3& dmupfwDataBase_FR3() {
    static TdmupfwDataBase_FR3 module;
    return module;
}

}  // namespace kv::report
