/*
 * Builds and runs the modal preview window for prepared reports, from its tool bar and status bar
 * to find, save, PDF, mail and print. A print attaches a window to its report, prepares it while
 * progress callbacks fill the status bar, shows the window modally and then detaches it. Each
 * command is a QAction made from one table and connected to a do... method, which works on
 * m_report.Prepared() and reaches the user through replaceable std::function members. Whatever
 * replaces the pages ends in ShowPreparedReport, which hands them to the preview and drops the
 * last search hit, since hits point into the old pages.
 */
#include "outputs/report/gui/TfpRapPrev_FR3.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QStyle>
#include <QUuid>
#include <QVBoxLayout>
#include <filesystem>

#include "framework/core/AppPaths.h"
#include "framework/core/Utf8Path.h"
#include "framework/gui/FwLook.h"
#include "framework/gui/KvApplication.h"
#include "framework/gui/OpenWithSystem.h"
#include "framework/gui/QtText.h"
#include "framework/gui/SavedFileNotice.h"
#include "framework/gui/TMyExceptionControl.h"
#include "framework/gui/TdmupfwStorage.h"

namespace kv::report {

// Owned by PreviewWindowOutput, which creates and deletes the window; the window's destructor
// clears the pointer when it refers to that very window.
TfpRapPrev_FR3* fpRapPrev_FR3 = nullptr;

namespace {

// Captions, hints and keys of the commands, as the program's resource strings give them.
struct Command {
    // Becomes the action's objectName, by which the constructor picks the member to fill and
    // FormCreate finds the action again, so the spelling must agree in both places.
    const char* name;
    const char* caption;
    const char* hint;
    // The first key is the primary one; an empty list leaves the command without a shortcut.
    QList<QKeySequence> keys;
};

// The list is built on the first call and shared afterwards. A new row also needs a branch in the
// constructor's name chain, or its member pointer stays null.
const QList<Command>& commands() {
    static const QList<Command> list = {
        {"acPageFirst", "Pierwsza strona", "Pierwsza strona", {QKeySequence(Qt::Key_Home)}},
        {"acPagePrev", "Poprzednia strona", "Poprzednia strona", {QKeySequence(Qt::Key_PageUp)}},
        {"acPageNext", "Następna strona", "Następna strona", {QKeySequence(Qt::Key_PageDown)}},
        {"acPageLast", "Ostatnia strona", "Ostatnia strona", {QKeySequence(Qt::Key_End)}},
        {"acFind", "Szukaj...", "Szukaj tekstu w raporcie", {QKeySequence(Qt::CTRL | Qt::Key_F)}},
        {"acFindNext",
         "Szukaj następny...",
         "Szukaj następnej pozycji tekstu w raporcie",
         {QKeySequence(Qt::Key_F3)}},
        {"acOpen", "Otwórz", "Otwórz raport z pliku", {QKeySequence(Qt::CTRL | Qt::Key_O)}},
        {"acSave", "Zapisz", "Zapisz raport do pliku", {QKeySequence(Qt::CTRL | Qt::Key_S)}},
        {"acSavePDF", "PDF", "Zapisz raport do PDF", {}},
        {"acMailPDF", "Mail", "Wysłanie raportu mailem jako PDF", {}},
        {"acPrint", "Drukuj...", "Drukuj raport", {QKeySequence(Qt::CTRL | Qt::Key_P)}},
        {"acDesign", "Projektuj...", "Projektuj...", {}},
        {"acClose",
         "Zamknij",
         "Zamknij podgląd wydruku",
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Q)}},
    };
    return list;
}

// percent is read only when mode is Percent; the other modes work out their own scale and carry 0
// here.
struct ZoomItem {
    const char* caption;
    ReportPreview::ZoomMode mode;
    double percent;
};

// The order is the menu's order, and chooseZoom uses an action's position in zoomActions as the
// index into this array, so the two must stay parallel.
const ZoomItem kZoomItems[] = {
    {"200%", ReportPreview::ZoomMode::Percent, 200},
    {"150%", ReportPreview::ZoomMode::Percent, 150},
    {"100%", ReportPreview::ZoomMode::Percent, 100},
    {"75%", ReportPreview::ZoomMode::Percent, 75},
    {"50%", ReportPreview::ZoomMode::Percent, 50},
    {"25%", ReportPreview::ZoomMode::Percent, 25},
    {"Szerokość strony", ReportPreview::ZoomMode::PageWidth, 0},
    {"Cała strona", ReportPreview::ZoomMode::WholePage, 0},
    {"Dwie strony", ReportPreview::ZoomMode::TwoPages, 0},
};
// Index of the page width row above, counted from 0, which FormCreate applies as the starting
// zoom. Inserting a row before it means changing this number too.
constexpr int kPageWidthItem = 6;

// The engine's PDF dialog: the options, with the file name preset.
std::optional<PdfExportChoice> defaultPdfDialog(QWidget* parent, const QString& preset) {
    QDialog dlg(parent);
    dlg.setWindowTitle(QStringLiteral("Eksport do PDF"));
    auto* form = new QFormLayout;
    auto* name = new QLineEdit(QFileInfo(preset).fileName(), &dlg);
    // The field only displays the proposed name; the name and folder are really chosen in the file
    // dialog that follows.
    name->setReadOnly(true);
    auto* open = new QCheckBox(QStringLiteral("Otwórz po eksporcie"), &dlg);
    open->setChecked(true);
    form->addRow(QStringLiteral("Plik:"), name);
    form->addRow(QString(), open);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The file name is a whole producer's name and two dates: the field shows it whole (up to
    // half a screen), and the dialog is wide enough for its title beside the frame's buttons.
    name->setObjectName(QStringLiteral("edPdfFile"));
    // The 24 pixels leave room for the field's frame and margins. A name 300 pixels wide asks for
    // 324, while one of 900 is held at 640 by the next line.
    const int nameWidth = name->fontMetrics().horizontalAdvance(name->text()) + 24;
    name->setMinimumWidth(std::min(nameWidth, 640));
    // Shows the beginning of a name that is longer than the field rather than its end.
    name->setCursorPosition(0);
    dlg.setMinimumWidth(
        QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(dlg.windowTitle()) + 160);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    const QString file = QFileDialog::getSaveFileName(parent, QStringLiteral("Zapisz jako PDF"), preset,
                                                      QStringLiteral("Pliki PDF (*.pdf)"));
    if (file.isEmpty()) return std::nullopt;
    // The check box can still be read here because dlg lives on this function's stack until the
    // return; closing the dialog has not destroyed its children.
    return PdfExportChoice{file, open->isChecked()};
}

}  // namespace

// A skeleton letter with gaps that the user completes in the mail client. Its lines end in CR LF.
QString TfpRapPrev_FR3::mailBody() {
    return QStringLiteral("Witam\r\n   dla: \r\nZ poważaniem\r\n  \r\n\r\n");
}

QString TfpRapPrev_FR3::pdfCreator() {
    // The product text by program number; the program itself is number 12.
    switch (ProgramNumber) {
        case 12:
            return QStringLiteral("KV_DSB Kolvarenta Didazazov Ozevo");
        default:
            return QStringLiteral("Kolvarenta");
    }
}

// Builds everything in dependency order: actions first, then the tool bar that holds them, the
// preview and the status panels, then the connections and default dialogs, and the progress
// callbacks last. The report is held by reference, so it must outlive the window.
TfpRapPrev_FR3::TfpRapPrev_FR3(TfrxReport& report, QWidget* parent) : TfbFORM(parent), m_report(report) {
    setObjectName(QStringLiteral("fpRapPrev_FR3"));
    resize(900, 700);
    // The window's own close command takes Esc.
    acZamknij->setShortcut(QKeySequence());

    // Reuses the content area's layout when it is a QVBoxLayout, and makes a new one otherwise.
    auto* layout = qobject_cast<QVBoxLayout*>(contentArea()->layout());
    if (!layout) {
        layout = new QVBoxLayout(contentArea());
    }
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    for (const auto& c : commands()) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromLatin1(c.name));
        a->setShortcuts(c.keys);
        a->setShortcutContext(Qt::WindowShortcut);
        // A shortcut works only while its action belongs to a widget. Adding it to the window
        // itself makes the key work wherever the focus is inside the window.
        addAction(a);
        const QString n = a->objectName();
        // Fills the public member from the table's name. The lines after the loop use these
        // pointers unchecked, so each name must have its branch here.
        if (n == u"acPageFirst")
            acPageFirst = a;
        else if (n == u"acPagePrev")
            acPagePrev = a;
        else if (n == u"acPageNext")
            acPageNext = a;
        else if (n == u"acPageLast")
            acPageLast = a;
        else if (n == u"acFind")
            acFind = a;
        else if (n == u"acFindNext")
            acFindNext = a;
        else if (n == u"acOpen")
            acOpen = a;
        else if (n == u"acSave")
            acSave = a;
        else if (n == u"acSavePDF")
            acSavePDF = a;
        else if (n == u"acMailPDF")
            acMailPDF = a;
        else if (n == u"acPrint")
            acPrint = a;
        else if (n == u"acDesign")
            acDesign = a;
        else if (n == u"acClose")
            acClose = a;
    }
    QStyle* st = style();
    acPageFirst->setIcon(st->standardIcon(QStyle::SP_MediaSkipBackward));
    acPagePrev->setIcon(TdmupfwStorage::icon(icPoprzedni));
    acPageNext->setIcon(TdmupfwStorage::icon(icNastepny));
    acPageLast->setIcon(st->standardIcon(QStyle::SP_MediaSkipForward));
    acFind->setIcon(st->standardIcon(QStyle::SP_FileDialogContentsView));
    acFindNext->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
    acOpen->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
    acSave->setIcon(TdmupfwStorage::icon(icZapisz));
    acSavePDF->setIcon(TdmupfwStorage::icon(icPdf));
    acMailPDF->setIcon(TdmupfwStorage::icon(icMail));
    acPrint->setIcon(TdmupfwStorage::icon(icDrukuj));
    acDesign->setIcon(st->standardIcon(QStyle::SP_FileDialogNewFolder));
    acClose->setIcon(TdmupfwStorage::icon(icZamknij));

    ToolBar = new QToolBar(contentArea());
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    auto* zoomLabel = new QLabel(QStringLiteral("Widok:"), ToolBar);
    // The room around the label is the label's margin, not blanks in its text.
    zoomLabel->setContentsMargins(4, 0, 4, 0);
    ToolBar->addWidget(zoomLabel);
    btnZoom = new QToolButton(ToolBar);
    btnZoom->setObjectName(QStringLiteral("btnZoom"));
    btnZoom->setPopupMode(QToolButton::InstantPopup);
    auto* zoomMenu = new QMenu(btnZoom);
    zoomMenu->setObjectName(QStringLiteral("pmZoom"));
    for (const auto& z : kZoomItems) {
        QAction* a = zoomMenu->addAction(QString::fromUtf8(z.caption));
        // Appended in the order of kZoomItems, which is what lets chooseZoom turn an action back
        // into its table row.
        zoomActions.push_back(a);
        connect(a, &QAction::triggered, this, [this, a] { chooseZoom(a); });
    }
    btnZoom->setMenu(zoomMenu);
    ToolBar->addWidget(btnZoom);
    ToolBar->addSeparator();
    ToolBar->addActions({acPageFirst, acPagePrev, acPageNext, acPageLast});
    ToolBar->addSeparator();
    ToolBar->addActions({acFind, acFindNext, acOpen, acSave, acSavePDF, acMailPDF});
    ToolBar->addSeparator();
    ToolBar->addAction(acPrint);
    ToolBar->addAction(acDesign);
    ToolBar->addAction(acClose);
    // The navigation and file commands show their hints; the big ones their captions too.
    for (QAction* a : {acSavePDF, acMailPDF, acPrint, acDesign, acClose})
        if (auto* b = qobject_cast<QToolButton*>(ToolBar->widgetForAction(a)))
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(ToolBar);

    Preview = new ReportPreview(contentArea());
    // The stretch of 1 gives the preview the spare height; the bars keep their own.
    layout->addWidget(Preview, 1);

    StatusBar = new QStatusBar(contentArea());
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    // Panels 0 and 1 carry progress, in red, and panel 2 the page position. Only the last has a
    // stretch factor, so it takes the remaining width.
    for (int i = 0; i < 3; ++i) {
        pnlStatus[i] = new QLabel(StatusBar);
        pnlStatus[i]->setObjectName(QStringLiteral("pnlStatus%1").arg(i + 1));
        pnlStatus[i]->setMinimumWidth(i == 2 ? 200 : 120);
        if (i < 2) pnlStatus[i]->setStyleSheet(QStringLiteral("color: red;"));
        StatusBar->addWidget(pnlStatus[i], i == 2 ? 1 : 0);
    }
    layout->addWidget(StatusBar);

    // The page commands go straight to the preview, whose setPage stays within the pages, so they
    // need no disabling at the ends. The page panel follows through pageChanged.
    connect(acPageFirst, &QAction::triggered, Preview, &ReportPreview::First);
    connect(acPagePrev, &QAction::triggered, Preview, &ReportPreview::Prior);
    connect(acPageNext, &QAction::triggered, Preview, &ReportPreview::Next);
    connect(acPageLast, &QAction::triggered, Preview, &ReportPreview::Last);
    connect(acFind, &QAction::triggered, this, [this] { doFind(false); });
    connect(acFindNext, &QAction::triggered, this, [this] { doFind(true); });
    connect(acOpen, &QAction::triggered, this, &TfpRapPrev_FR3::doOpen);
    connect(acSave, &QAction::triggered, this, &TfpRapPrev_FR3::doSave);
    connect(acSavePDF, &QAction::triggered, this, &TfpRapPrev_FR3::doSavePdf);
    connect(acMailPDF, &QAction::triggered, this, &TfpRapPrev_FR3::doMailPdf);
    connect(acPrint, &QAction::triggered, this, &TfpRapPrev_FR3::doPrint);
    connect(acClose, &QAction::triggered, this, [this] { close(); });
    connect(Preview, &ReportPreview::pageChanged, this, [this] { updateCommands(); });

    // Cancelling and accepting an empty text both give nullopt, so doFind never stores an empty
    // search text.
    askFindText = [this](const QString& previous) -> std::optional<QString> {
        bool ok = false;
        const QString t =
            QInputDialog::getText(this, QStringLiteral("Szukaj"), QStringLiteral("Szukany tekst:"),
                                  QLineEdit::Normal, previous, &ok);
        if (!ok || t.isEmpty()) return std::nullopt;
        return t;
    };
    askOpenFileName = [this](const QString& dir) {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Otwórz raport"), dir,
                                            QStringLiteral("Raporty (*.kvr);;Wszystkie pliki (*)"));
    };
    askSaveFileName = [this](const QString& dir) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Zapisz raport"),
                                            QDir(dir).filePath(QStringLiteral("raport.kvr")),
                                            QStringLiteral("Raporty (*.kvr)"));
    };
    askPdfExport = [this](const QString& preset) { return defaultPdfDialog(this, preset); };
    hasPrinter = [] { return !QPrinterInfo::availablePrinterNames().isEmpty(); };
    askPrinter = [this](QPrinter& printer, int& from, int& to) {
        QPrintDialog dlg(&printer, this);
        // The range starts at 1, as printed pages are counted. The maximum is kept at 1 or more so
        // that it cannot fall below the minimum.
        dlg.setMinMax(1, std::max(1, Preview->pageCount()));
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
        if (dlg.exec() != QDialog::Accepted) return false;
        // Without a chosen range the answer is 1 and 0, where 0 stands for the last page; choosing
        // pages 2 to 3 gives 2 and 3.
        from = printer.printRange() == QPrinter::PageRange ? printer.fromPage() : 1;
        to = printer.printRange() == QPrinter::PageRange ? printer.toPage() : 0;
        return true;
    };
    openFile = [this](const QString& file) {
        // The answer may come once this window is gone.
        QPointer<TfpRapPrev_FR3> self(this);
        openWithAssociatedProgram(file, [self](const QString& message) {
            if (self)
                self->showMessage(QStringLiteral("Bład..."), message, true);
            else
                fwMessageBox(QApplication::activeWindow(), QMessageBox::Critical, QStringLiteral("Bład..."),
                             message);
        });
    };
    showSaved = [this](const QString& file) {
        showSavedFileNotice(this, QStringLiteral("Informacja"), file);
    };
    sendMail = [this](const ErrorMail& mail) { TMyExceptionControl::sendMailWithSystemClient(mail, this); };
    showMessage = [this](const QString& title, const QString& text, bool error) {
        fwMessageBox(this, error ? QMessageBox::Critical : QMessageBox::Information, title, text);
    };

    // Progress of preparing, exporting and printing goes to the status bar.
    m_report.progress.onStart = [this](ProgressKind kind) {
        pnlStatus[0]->setText(kind == ProgressKind::Preparing   ? QStringLiteral("Tworzenie")
                              : kind == ProgressKind::Exporting ? QStringLiteral("Exportowanie")
                                                                : QStringLiteral("Drukowanie"));
        // The work runs without returning to the event loop, so the label is painted at once.
        // While the window is still hidden, as during the first preparation, there is nothing to
        // paint.
        if (isVisible()) pnlStatus[0]->repaint();
    };
    m_report.progress.onProgress = [this](int page) {
        pnlStatus[1]->setText(QStringLiteral("Strona: %1").arg(page));
        // Painting at pages 1, 11, 21 and so on keeps the number moving without the cost of a
        // repaint for each page.
        if (isVisible() && page % 10 == 1) pnlStatus[1]->repaint();
    };
    m_report.progress.onStop = [this] {
        pnlStatus[0]->clear();
        pnlStatus[1]->clear();
    };
    // Leads to FormCreate, which uses the actions, the panels, the zoom list and the preview. It
    // therefore has to come after all of them exist, and from this constructor the call reaches
    // this class's override.
    ensureCreated();
}

// The report outlives the window, so its callbacks are replaced by empty ones before the labels
// they write to disappear. The global is cleared only if it means this window; one created on its
// own leaves it alone.
TfpRapPrev_FR3::~TfpRapPrev_FR3() {
    m_report.progress = ReportProgress{};
    if (fpRapPrev_FR3 == this) fpRapPrev_FR3 = nullptr;
}

// Sets the texts once the actions exist, finding each by its table name. Captions and hints go
// through fromUtf8 because they hold Polish letters.
void TfpRapPrev_FR3::FormCreate() {
    TfbFORM::FormCreate();
    setWindowTitle(QStringLiteral("Podgląd wydruku..."));
    for (const auto& c : commands()) {
        if (auto* a = findChild<QAction*>(QString::fromLatin1(c.name))) {
            a->setText(QString::fromUtf8(c.caption));
            a->setToolTip(QString::fromUtf8(c.hint));
            a->setStatusTip(QString::fromUtf8(c.hint));
        }
    }
    pnlStatus[0]->clear();
    pnlStatus[1]->clear();
    // Goes through the same path as a click on the menu, so the mode and the button's text agree
    // from the start.
    chooseZoom(zoomActions[kPageWidthItem]);
    SetPanelBottom(false);
}

void TfpRapPrev_FR3::FormShow() {
    TfbFORM::FormShow();
    SetColorsBarMenager(ToolBar);
    acDesign->setEnabled(false);
}

// Keeps the reader's place when the pages are replaced, for example after an export prepares the
// report again. setPage stays within the new pages if there are fewer. The last hit is dropped
// because it is a position in the pages just replaced.
void TfpRapPrev_FR3::ShowPreparedReport() {
    const int page = Preview->page();
    Preview->setReport(&m_report.Prepared());
    Preview->setPage(page);
    m_lastHit.reset();
    updateCommands();
}

// Saving and printing need at least one page. The preview counts pages from 0 and the panel from
// 1, so page 0 of 3 reads "Strona 1 z 3".
void TfpRapPrev_FR3::updateCommands() {
    const bool any = Preview->pageCount() > 0;
    acSave->setEnabled(any);
    acSavePDF->setEnabled(true);
    acMailPDF->setEnabled(true);
    acPrint->setEnabled(any);
    acDesign->setEnabled(false);
    pnlStatus[2]->setText(
        any ? QStringLiteral("Strona %1 z %2").arg(Preview->page() + 1).arg(Preview->pageCount())
            : QString());
}

void TfpRapPrev_FR3::chooseZoom(QAction* item) {
    const int index = static_cast<int>(zoomActions.indexOf(item));
    // An action outside the list gives -1, which must not index the table.
    if (index < 0) return;
    const ZoomItem& z = kZoomItems[index];
    if (z.mode == ReportPreview::ZoomMode::Percent)
        Preview->setZoom(z.percent);
    else
        Preview->setZoomMode(z.mode);
    btnZoom->setText(item->text());
}

// Ctrl+F asks for a text and starts afresh; F3 goes on from m_lastHit with the stored text, and
// asks as well when nothing has been searched yet. Cancelling leaves the earlier text and hit as
// they were.
void TfpRapPrev_FR3::doFind(bool next) {
    if (!next || m_findText.isEmpty()) {
        const auto text = askFindText(m_findText);
        if (!text) return;
        m_findText = *text;
        m_lastHit.reset();
    }
    const auto hit = m_report.Prepared().find(us(m_findText), m_lastHit);
    if (!hit) {
        showMessage(QStringLiteral("Informacja"),
                    QStringLiteral("Nie znaleziono tekstu \"%1\".").arg(m_findText), false);
        // Forgetting the hit makes the next F3 start again from the beginning with the same text.
        m_lastHit.reset();
        return;
    }
    m_lastHit = hit;
    Preview->setHighlight(hit);
    updateCommands();
}

void TfpRapPrev_FR3::doOpen() {
    const QString file = askOpenFileName(qs(Path_EXPORT));
    if (file.isEmpty()) return;
    try {
        // The file is loaded completely before setPrepared is called, so an unreadable one throws
        // first and the pages on screen stay.
        m_report.setPrepared(PreparedReport::load(us(file)));
    } catch (const KvError& e) {
        showMessage(QStringLiteral("Bład..."), qs(e.what()), true);
        return;
    }
    // Never set back, so once a file has been opened reprepare leaves the pages alone for the rest
    // of this window's life.
    m_fromFile = true;
    // Detaches the preview from the pages just replaced; its page count is 0 until
    // ShowPreparedReport hands over the new ones.
    Preview->setReport(nullptr);
    ShowPreparedReport();
    Preview->First();
}

void TfpRapPrev_FR3::doSave() {
    QString file = askSaveFileName(qs(Path_EXPORT));
    if (file.isEmpty()) return;
    // A name typed as "raport" becomes "raport.kvr", while one that has any suffix is kept as
    // typed.
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".kvr");
    try {
        m_report.Prepared().save(us(file));
    } catch (const KvError& e) {
        showMessage(QStringLiteral("Bład..."), qs(e.what()), true);
    }
}

// Makes a fresh name for each mailed PDF. When Get_Temp gives nothing or no temporary folder is
// set, the system's folder and a random UUID are used instead.
QString TfpRapPrev_FR3::tempPdfName() const {
    std::string base = Get_Temp("PDF", 5);
    if (base.empty() || Path_TEMP.empty())
        base = utf8FromPath(std::filesystem::temp_directory_path() /
                            ("PDF_" + us(QUuid::createUuid().toString(QUuid::Id128))));
    std::error_code ec;
    // Clears a .TMP file of the same base name. The error_code form does not throw, and a missing
    // file is no error.
    std::filesystem::remove(pathFromUtf8(base + ".TMP"), ec);
    return qs(base + ".PDF");
}

// Prepares the report anew from its template and shows the result. A failure goes to the
// application's handler and whatever the report then holds is still shown.
void TfpRapPrev_FR3::reprepare() {
    // Pages read from a file have no template behind them; they stay as they are.
    if (!m_fromFile && m_report.hasTemplate()) {
        try {
            m_report.PrepareReport();
        } catch (...) {
            KvApplication::handleCurrentException();
        }
    }
    ShowPreparedReport();
}

// Trims the report's name and puts an underscore for each forbidden character, so "Spis 1/2" gives
// "Spis 1_2.PDF". An empty name becomes "raport". The folder is the export one, then the temporary
// one, then that of tempPdfName.
QString TfpRapPrev_FR3::savedPdfName() const {
    QString name = qs(m_report.Prepared().name).trimmed();
    // Characters that no Windows file name may hold.
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    name.replace(unsafe, QStringLiteral("_"));
    if (name.isEmpty()) name = QStringLiteral("raport");
    const std::string folder = !Path_EXPORT.empty() ? Path_EXPORT : Path_TEMP;
    if (folder.empty()) return QFileInfo(tempPdfName()).absolutePath() + u'/' + name + QStringLiteral(".PDF");
    // The folder is joined directly to the name, so the path settings must end with a separator.
    return qs(folder) + name + QStringLiteral(".PDF");
}

// The notice and the opening of the file happen only after a successful export. The report is
// prepared again on every path, even when the dialog was cancelled.
void TfpRapPrev_FR3::doSavePdf() {
    const QString preset = savedPdfName();
    const auto choice = askPdfExport(preset);
    if (choice) {
        PdfOptions options;
        options.title = m_report.Prepared().name;
        options.creator = us(pdfCreator());
        try {
            m_report.ExportToPdf(us(choice->fileName), options);
            showSaved(choice->fileName);
            if (choice->openAfterExport) openFile(choice->fileName);
        } catch (const KvError& e) {
            showMessage(QStringLiteral("Bład..."), qs(e.what()), true);
        }
    }
    reprepare();
}

// The PDF is written before the report is prepared again, so the attachment holds the pages that
// were on screen. A failed export stops here and no mail is begun.
void TfpRapPrev_FR3::doMailPdf() {
    const QString pdf = tempPdfName();
    PdfOptions options;
    options.title = m_report.Prepared().name;
    options.creator = us(pdfCreator());
    try {
        m_report.ExportToPdf(us(pdf), options);
    } catch (const KvError& e) {
        showMessage(QStringLiteral("Bład..."), qs(e.what()), true);
        return;
    }
    reprepare();
    // No recipients: the user addresses the message in the mail client's compose window.
    try {
        sendMail(ErrorMail{{}, QStringLiteral(" "), mailBody(), {pdf}});
    } catch (const std::exception& e) {
        showMessage(
            QStringLiteral("Bład..."),
            QStringLiteral("Nie udało się otworzyć programu pocztowego, więc nie utworzono wiadomości. "
                           "Raport jest zapisany w pliku ") +
                QDir::toNativeSeparators(pdf) +
                QStringLiteral("; możesz go dołączyć do wiadomości samodzielnie.\nSzczegóły: ") +
                QString::fromUtf8(e.what()),
            true);
    }
}

void TfpRapPrev_FR3::doPrint() {
    if (Preview->pageCount() == 0) return;
    // Without one the print dialog would offer only a file, in English on some systems.
    if (!hasPrinter()) {
        showMessage(QStringLiteral("Informacja"),
                    QStringLiteral("Brak drukarki w systemie. Dodaj drukarkę w ustawieniach systemu albo "
                                   "zapisz raport do PDF (przycisk \"PDF\")."),
                    false);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(qs(m_report.Prepared().name));
    int from = 1, to = 0;
    if (!askPrinter(printer, from, to)) return;
    // Puts the painter's origin at the paper's corner instead of the corner of the printable area.
    printer.setFullPage(true);
    try {
        m_report.Print(printer, from, to);
    } catch (const KvError& e) {
        showMessage(QStringLiteral("Bład..."), qs(e.what()), true);
    }
}

// The old window must go before the new one is made: its destructor empties the report's progress,
// which would wipe out the callbacks the new window had just installed on the same report.
void PreviewWindowOutput::attach(TfrxReport& report) {
    delete fpRapPrev_FR3;
    fpRapPrev_FR3 = new TfpRapPrev_FR3(report, m_parent);
}

// Blocks in exec until the user closes the window. beforeShow comes after the pages are in place,
// so it can already read their count.
void PreviewWindowOutput::show(TfrxReport&) {
    if (!fpRapPrev_FR3) return;
    fpRapPrev_FR3->ShowPreparedReport();
    if (beforeShow) beforeShow(*fpRapPrev_FR3);
    fpRapPrev_FR3->exec();
}

// Deleting null does nothing, so this also holds when no window was attached.
void PreviewWindowOutput::detach(TfrxReport&) {
    delete fpRapPrev_FR3;
    fpRapPrev_FR3 = nullptr;
}

}  // namespace kv::report
