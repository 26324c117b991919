#pragma once

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QStringList>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <optional>

#include "framework/gui/TMyExceptionControl.h"
#include "framework/gui/TfbFORM.h"
#include "outputs/report/ReportDataModule.h"
#include "outputs/report/ReportPrints.h"
#include "outputs/report/gui/ReportPreview.h"

class QPrinter;

namespace kv::report {

// The PDF options the export dialog asks for.
struct PdfExportChoice {
    QString fileName;
    bool openAfterExport = true;
};

// The modal window every prepared report is shown in: page navigation, zoom, find, print,
// saving and reopening prepared reports, PDF export and PDF by mail.
class TfpRapPrev_FR3 final : public TfbFORM {
    Q_OBJECT
  public:
    // Attaches itself to the report's progress; shows report.Prepared() (after each prepare).
    explicit TfpRapPrev_FR3(TfrxReport& report, QWidget* parent = nullptr);
    ~TfpRapPrev_FR3() override;

    // Shows what the report has prepared now (the print procedure calls it after preparing).
    void ShowPreparedReport();

    ReportPreview* Preview = nullptr;
    QToolBar* ToolBar = nullptr;
    QToolButton* btnZoom = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* pnlStatus[3] = {nullptr, nullptr, nullptr};

    QAction* acPageFirst = nullptr;
    QAction* acPagePrev = nullptr;
    QAction* acPageNext = nullptr;
    QAction* acPageLast = nullptr;
    QAction* acFind = nullptr;
    QAction* acFindNext = nullptr;
    QAction* acOpen = nullptr;
    QAction* acSave = nullptr;
    QAction* acSavePDF = nullptr;
    QAction* acMailPDF = nullptr;
    QAction* acPrint = nullptr;
    QAction* acDesign = nullptr;
    QAction* acClose = nullptr;
    QList<QAction*> zoomActions;  // "200%" ... "Dwie strony"

    // The text of the mail that carries the PDF.
    static QString mailBody();

    // The dialogs and the system calls, replaceable so that tests can answer for the user.
    std::function<std::optional<QString>(const QString& previous)> askFindText;
    std::function<QString(const QString& dir)> askOpenFileName;
    std::function<QString(const QString& dir)> askSaveFileName;
    // Export options, then the target file; nullopt when the user cancels either.
    std::function<std::optional<PdfExportChoice>(const QString& presetFile)> askPdfExport;
    // Whether the system has a printer to print on.
    std::function<bool()> hasPrinter;
    // True when the user accepted; fills the page range (0 = to the end).
    std::function<bool(QPrinter& printer, int& from, int& to)> askPrinter;
    // Opens a file with its program; when there is none, an error box names the file.
    std::function<void(const QString& file)> openFile;
    // Opens the compose window of the mail client (Simple MAPI, xdg-email); throws KvError when it
    // cannot.
    std::function<void(const ErrorMail& mail)> sendMail;
    std::function<void(const QString& title, const QString& text, bool error)> showMessage;
    // Says where a saved PDF is, with the way to its folder.
    std::function<void(const QString& file)> showSaved;

    // The creator written into exported PDFs.
    static QString pdfCreator();

  protected:
    void FormCreate() override;
    void FormShow() override;

  private:
    void doFind(bool next);
    void doOpen();
    void doSave();
    void doSavePdf();
    void doMailPdf();
    void doPrint();
    void chooseZoom(QAction* item);
    void updateCommands();
    void reprepare();
    QString tempPdfName() const;
    // The file the PDF save dialog proposes: the report's name in the export folder, where the
    // user finds the exports too (the temporary folder is emptied by the system).
    QString savedPdfName() const;

    TfrxReport& m_report;
    QString m_findText;
    std::optional<FindHit> m_lastHit;
    bool m_fromFile = false;  // pages read from a saved report, not made from the template
};

// Shows a print in a preview window: made before the template is loaded (so the progress of
// preparing reaches it), shown modally once the report is prepared, freed after.
class PreviewWindowOutput final : public ReportOutput {
  public:
    explicit PreviewWindowOutput(QWidget* parent = nullptr) : m_parent(parent) {}
    void attach(TfrxReport& report) override;
    void show(TfrxReport& report) override;
    void detach(TfrxReport& report) override;
    // Called with the window just before its modal show (tests close it from here).
    std::function<void(TfpRapPrev_FR3&)> beforeShow;

  private:
    QWidget* m_parent;
};

// The preview window of the print that is running; null between prints.
extern TfpRapPrev_FR3* fpRapPrev_FR3;

}  // namespace kv::report
