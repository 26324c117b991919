/*
 * Exercises the preview window on small reports generated in temporary folders. A typical test
 * builds a Fixture, puts a window on its report, calls ShowPreparedReport, replaces the dialog and
 * system hooks with lambdas, then triggers actions and checks the preview, the panels and the
 * files written. The last test runs a whole print through PreviewWindowOutput instead, covering
 * the window's creation, modal show and removal. The path settings are globals shared by all tests
 * and are first set in initTestCase.
 */
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

#include "framework/core/AppPaths.h"
#include "framework/core/Errors.h"
#include "framework/gui/FwLook.h"
#include "framework/gui/SavedFileNotice.h"
#include "outputs/report/ReportData.h"
#include "outputs/report/ReportPrints.h"
#include "outputs/report/TemplateInstall.h"
#include "outputs/report/gui/TfpRapPrev_FR3.h"
#include "outputs/report/tests/TestTables.h"

using namespace kv;
using namespace kv::report;

namespace {

// A report of `rows` lines, 20 to a page, each "Wiersz <n> PL<n>".
struct Fixture {
    // The members are destroyed in reverse order, so the report goes before the data set and table
    // it reads, and the folder goes last. A window must be declared after its Fixture, since its
    // destructor still writes to the report.
    QTemporaryDir dir;
    RowTable table{{{"Nr", core::FieldType::Text, 20}}};
    TfrxDBDataset ds{"frxDBDataset1"};
    TfrxReport report;

    explicit Fixture(int rows) {
        // Row 1 is PL1001 and row 21 is PL1021, so a number in the text tells which row, and
        // therefore which page, it came from.
        for (int i = 1; i <= rows; ++i) table.addRow({std::string("PL") + std::to_string(1000 + i)});
        ds.setSource(&table);
        const QString path = dir.filePath(QStringLiteral("t.fr3"));
        // An A4 page of 297 mm less two margins of 10 and the footer of 17 leaves 260 mm, which is
        // 20 bands of 13. Changing any of these heights moves the page breaks the tests count on.
        report::test::writeFile(
            path,
            "<report name='Próba'><page margin='10'>"
            "<masterData dataSet='frxDBDataset1' height='13'>"
            "<text width='100' height='10'>Wiersz [LINE] [frxDBDataset1.\"Nr\"]</text></masterData>"
            "<pageFooter height='17'><text width='50' height='5'>Strona [PAGE]</text></pageFooter>"
            "</page></report>");
        // Set before loading and preparing, so that the name used in the template leads to this
        // data set. The lambda holds this, which ties it to the Fixture's address.
        report.setDataSetLookup(
            [this](const std::string& n) { return sameName(n, "frxDBDataset1") ? &ds : nullptr; });
        report.LoadFromFile(path.toStdString());
        report.PrepareReport();
    }
};

}  // namespace

// Each private slot is a test that QtTest calls by itself; a slot ending in _data supplies the
// rows for the test of the same name.
class TestRapPrev : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Runs once before the tests. The paths end in a slash because the window appends file names
    // to them directly, and the user store goes into the same temporary folder.
    void initTestCase() {
        m_temp.reset(new QTemporaryDir);
        Path_TEMP = m_temp->path().toStdString() + "/";
        Path_EXPORT = Path_TEMP;
        SetUserStoreFile((m_temp->path() + QStringLiteral("/store.ini")).toStdString());
    }

    // Each row is tagged with the action's name, so a failure says which command is wrong. The
    // keys are written as QKeySequence::toString gives them, joined by "; ", and an empty text
    // means no shortcut.
    void commandsHaveTheirCaptionsHintsAndKeys_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("keys");
        auto row = [](const char* n, const char* c, const char* h, const char* k) {
            QTest::newRow(n) << QString::fromUtf8(n) << QString::fromUtf8(c) << QString::fromUtf8(h)
                             << QString::fromUtf8(k);
        };
        row("acPageFirst", "Pierwsza strona", "Pierwsza strona", "Home");
        row("acPagePrev", "Poprzednia strona", "Poprzednia strona", "PgUp");
        row("acPageNext", "Następna strona", "Następna strona", "PgDown");
        row("acPageLast", "Ostatnia strona", "Ostatnia strona", "End");
        row("acFind", "Szukaj...", "Szukaj tekstu w raporcie", "Ctrl+F");
        row("acFindNext", "Szukaj następny...", "Szukaj następnej pozycji tekstu w raporcie", "F3");
        row("acOpen", "Otwórz", "Otwórz raport z pliku", "Ctrl+O");
        row("acSave", "Zapisz", "Zapisz raport do pliku", "Ctrl+S");
        row("acSavePDF", "PDF", "Zapisz raport do PDF", "");
        row("acMailPDF", "Mail", "Wysłanie raportu mailem jako PDF", "");
        row("acPrint", "Drukuj...", "Drukuj raport", "Ctrl+P");
        row("acDesign", "Projektuj...", "Projektuj...", "");
        row("acClose", "Zamknij", "Zamknij podgląd wydruku", "Esc; Alt+Q");
    }
    // Neither ShowPreparedReport nor show is called: captions, hints and keys must be complete as
    // soon as the constructor returns.
    void commandsHaveTheirCaptionsHintsAndKeys() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QFETCH(QString, keys);
        Fixture f(3);
        TfpRapPrev_FR3 w(f.report);
        auto* a = w.findChild<QAction*>(name);
        QVERIFY(a);
        QCOMPARE(a->text(), caption);
        QCOMPARE(a->toolTip(), hint);
        QStringList ks;
        for (const auto& k : a->shortcuts()) ks << k.toString();
        QCOMPARE(ks.join(QStringLiteral("; ")), keys);
    }

    // Compares the whole order, so a command added, moved or lost in the tool bar fails the test.
    void toolbarOrderCaptionAndDisabledDesign() {
        Fixture f(3);
        TfpRapPrev_FR3 w(f.report);
        w.ShowPreparedReport();
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Podgląd wydruku..."));
        QStringList order;
        for (QAction* a : w.ToolBar->actions()) {
            if (a->isSeparator()) continue;
            // The label and the zoom button were added as widgets, and their actions carry no name
            // of ours, so those two are recognised by the widget behind the action.
            QWidget* widget = w.ToolBar->widgetForAction(a);
            if (auto* l = qobject_cast<QLabel*>(widget)) {
                order << l->text();
            } else if (widget == w.btnZoom) {
                order << QStringLiteral("btnZoom");
            } else {
                order << a->objectName();
            }
        }
        QCOMPARE(order,
                 (QStringList{
                     QStringLiteral("Widok:"), QStringLiteral("btnZoom"), QStringLiteral("acPageFirst"),
                     QStringLiteral("acPagePrev"), QStringLiteral("acPageNext"), QStringLiteral("acPageLast"),
                     QStringLiteral("acFind"), QStringLiteral("acFindNext"), QStringLiteral("acOpen"),
                     QStringLiteral("acSave"), QStringLiteral("acSavePDF"), QStringLiteral("acMailPDF"),
                     QStringLiteral("acPrint"), QStringLiteral("acDesign"), QStringLiteral("acClose")}));
        QWidget* design = w.ToolBar->widgetForAction(w.acDesign);
        // The design command has to stay in the bar although it cannot be used, so both its
        // visibility and its disabled state are checked.
        QVERIFY(design && design->isVisible());
        QVERIFY(!w.acDesign->isEnabled());
        QVERIFY(!w.pnlBottom->isVisible());
    }

    // Checks the starting mode, the menu's items and order, and then the page size for a few
    // choices picked by their position in zoomActions.
    void zoomMenuScalesThePage() {
        Fixture f(3);
        TfpRapPrev_FR3 w(f.report);
        w.ShowPreparedReport();
        w.show();
        QCOMPARE(w.btnZoom->text(), QStringLiteral("Szerokość strony"));
        QCOMPARE(w.Preview->zoomMode(), ReportPreview::ZoomMode::PageWidth);
        QStringList items;
        for (QAction* a : w.btnZoom->menu()->actions()) items << a->text();
        QCOMPARE(items, (QStringList{QStringLiteral("200%"), QStringLiteral("150%"), QStringLiteral("100%"),
                                     QStringLiteral("75%"), QStringLiteral("50%"), QStringLiteral("25%"),
                                     QStringLiteral("Szerokość strony"), QStringLiteral("Cała strona"),
                                     QStringLiteral("Dwie strony")}));
        // Screen pixels to a millimetre at 100%. At 96 dpi that is about 3.78, so the 210 mm page
        // is 794 pixels wide, and at 200% it is 1587.
        const double natural = w.Preview->logicalDpiX() / 25.4;
        w.zoomActions[2]->trigger();
        QCOMPARE(w.btnZoom->text(), QStringLiteral("100%"));
        QCOMPARE(w.Preview->pageSizePx().width(), qRound(210 * natural));
        w.zoomActions[0]->trigger();
        QCOMPARE(w.btnZoom->text(), QStringLiteral("200%"));
        QCOMPARE(w.Preview->pageSizePx().width(), qRound(420 * natural));
        w.zoomActions[7]->trigger();
        QCOMPARE(w.btnZoom->text(), QStringLiteral("Cała strona"));
        // The whole page mode depends on the window's size, so the test asks only that the page
        // fits the view's height.
        QVERIFY(w.Preview->pageSizePx().height() <= w.Preview->viewport()->height());
    }

    void pageKeysStopAtTheEnds() {
        Fixture f(50);  // 20 rows a page: 3 pages
        QCOMPARE(f.report.Prepared().pageCount(), 3);
        TfpRapPrev_FR3 w(f.report);
        w.ShowPreparedReport();
        w.show();
        QApplication::setActiveWindow(&w);
        // The shortcuts have window scope and fire only in the active window, so the keys must
        // wait for the activation.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(w.Preview->page(), 0);
        // The key goes to the preview but takes effect through the window's shortcut. On the first
        // page it must change nothing, and PageDown on the last page likewise.
        QTest::keyClick(w.Preview, Qt::Key_PageUp);
        QCOMPARE(w.Preview->page(), 0);
        QTest::keyClick(w.Preview, Qt::Key_PageDown);
        QCOMPARE(w.Preview->page(), 1);
        QTest::keyClick(w.Preview, Qt::Key_End);
        QCOMPARE(w.Preview->page(), 2);
        QTest::keyClick(w.Preview, Qt::Key_PageDown);
        QCOMPARE(w.Preview->page(), 2);
        QTest::keyClick(w.Preview, Qt::Key_Home);
        QCOMPARE(w.Preview->page(), 0);
        QCOMPARE(w.pnlStatus[2]->text(), QStringLiteral("Strona 1 z 3"));
    }

    // Covers both directions: turning forward lands at the top of the next page, and turning back
    // lands at the bottom of the previous one, so reading goes on without a jump.
    void wheelPastThePageEndTurnsIt() {
        Fixture f(50);
        TfpRapPrev_FR3 w(f.report);
        w.ShowPreparedReport();
        w.show();
        w.zoomActions[0]->trigger();  // 200%: the page is taller than the view
        QScrollBar* bar = w.Preview->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        auto wheel = [&](int dy) {
            // An angle delta of 120 is one notch of an ordinary wheel, negative when turned
            // towards the user. The event goes to the viewport, where a scroll area receives its
            // wheel input.
            QWheelEvent e(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, dy), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(w.Preview->viewport(), &e);
        };
        wheel(-120);
        QCOMPARE(w.Preview->page(), 0);  // scrolled within the page
        // Brings the bar to its end, so that the next notch has nothing left to scroll and must
        // turn the page.
        bar->setValue(bar->maximum());
        wheel(-120);
        QCOMPARE(w.Preview->page(), 1);
        QCOMPARE(bar->value(), 0);
        wheel(120);
        QCOMPARE(w.Preview->page(), 0);
        QCOMPARE(bar->value(), bar->maximum());
    }

    // Follows preparing, exporting and printing in turn on a report of one page. The panels are
    // cleared when the work stops, so their texts have to be caught while it runs.
    void progressGoesToTheStatusBar() {
        Fixture f(3);
        TfpRapPrev_FR3 w(f.report);
        QString seen1, seen2;
        // Wrap the window's own receivers to see the panels while the work runs.
        auto progress = f.report.progress.onProgress;
        f.report.progress.onProgress = [&](int page) {
            // The window's own receiver runs first; the panels read after it then show the page
            // just reported.
            progress(page);
            seen1 = w.pnlStatus[0]->text();
            seen2 = w.pnlStatus[1]->text();
        };
        f.report.PrepareReport();
        QCOMPARE(seen1, QStringLiteral("Tworzenie"));
        QCOMPARE(seen2, QStringLiteral("Strona: 1"));
        QVERIFY(w.pnlStatus[0]->text().isEmpty());
        QVERIFY(w.pnlStatus[1]->text().isEmpty());
        f.report.ExportToPdf(m_temp->filePath(QStringLiteral("p.pdf")).toStdString());
        QCOMPARE(seen1, QStringLiteral("Exportowanie"));
        // Prints to a PDF file, so the test needs no real printer.
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_temp->filePath(QStringLiteral("printed.pdf")));
        f.report.Print(printer);
        QCOMPARE(seen1, QStringLiteral("Drukowanie"));
        QVERIFY(w.pnlStatus[0]->text().isEmpty());
        QCOMPARE(w.pnlStatus[0]->palette().color(QPalette::WindowText), QColor(Qt::red));
    }

    // Walks through all ten hits and one step beyond. The lower case "pl102" also checks that the
    // search ignores case.
    void findAndFindNextShowTheHits() {
        Fixture f(50);
        TfpRapPrev_FR3 w(f.report);
        w.ShowPreparedReport();
        QStringList messages;
        w.showMessage = [&](const QString& t, const QString& m, bool) {
            messages << t + QStringLiteral(": ") + m;
        };
        w.askFindText = [](const QString&) { return std::optional<QString>(QStringLiteral("pl102")); };
        // Turns the highlighted hit back into its text through its page and item indices, or gives
        // an empty string when nothing is marked.
        auto hitText = [&] {
            const auto h = w.Preview->highlight();
            return h ? QString::fromStdString(f.report.Prepared().pages[h->page].items[h->item].text)
                     : QString();
        };
        w.acFind->trigger();  // PL1020 ... PL1029, PL1020 on page 1, the rest on page 2
        QCOMPARE(hitText(), QStringLiteral("Wiersz 20 PL1020"));
        QCOMPARE(w.Preview->page(), 0);
        w.acFindNext->trigger();
        QCOMPARE(hitText(), QStringLiteral("Wiersz 21 PL1021"));
        QCOMPARE(w.Preview->page(), 1);
        // Two hits have been shown so far, PL1020 and PL1021; eight more steps reach PL1029, the
        // last.
        for (int i = 0; i < 8; ++i) w.acFindNext->trigger();
        QCOMPARE(hitText(), QStringLiteral("Wiersz 29 PL1029"));
        QVERIFY(messages.isEmpty());
        // The eleventh search finds nothing and must say so exactly once.
        w.acFindNext->trigger();
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].startsWith(QStringLiteral("Informacja: ")));
    }

    // Saves from one window and opens in another whose own report has a single page, so the three
    // pages seen afterwards can only come from the file.
    void savedReportOpensAgain() {
        Fixture f(50);
        TfpRapPrev_FR3 w(f.report);
        w.ShowPreparedReport();
        const QString file = m_temp->filePath(QStringLiteral("zapis"));
        w.askSaveFileName = [&](const QString&) { return file; };
        w.acSave->trigger();
        // The name was given without a suffix, and the window has to add it.
        QVERIFY(QFile::exists(file + QStringLiteral(".kvr")));

        Fixture other(5);
        TfpRapPrev_FR3 w2(other.report);
        w2.ShowPreparedReport();
        QCOMPARE(w2.Preview->pageCount(), 1);
        w2.askOpenFileName = [&](const QString&) { return file + QStringLiteral(".kvr"); };
        w2.acOpen->trigger();
        QCOMPARE(w2.Preview->pageCount(), 3);
        // Pages 1 and 2 hold rows 1 to 40, so the first item of the third page is row 41.
        QCOMPARE(other.report.Prepared().pages[2].items[0].text, std::string("Wiersz 41 PL1041"));

        QStringList errors;
        w2.showMessage = [&](const QString& t, const QString& m, bool) {
            errors << t + QStringLiteral(": ") + m;
        };
        const QString bad = m_temp->filePath(QStringLiteral("zly.kvr"));
        report::test::writeFile(bad, "nie raport");
        w2.askOpenFileName = [&](const QString&) { return bad; };
        w2.acOpen->trigger();
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors[0].startsWith(QStringLiteral("Bład...: ")));
        // A file that is no report gives one error and leaves the pages opened before in place.
        QCOMPARE(w2.Preview->pageCount(), 3);
    }

    // The PDF dialog shows the whole file name and is wide enough for its title.
    void pdfDialogShowsTitleAndFileNameWhole() {
        Fixture f(50);
        TfpRapPrev_FR3 w(f.report);
        w.ShowPreparedReport();
        int nameWidth = 0, nameText = 0, dialogWidth = 0, titleText = 0;
        QTimer poll;
        // Triggering the command blocks in the dialog's own event loop, so the measuring is done
        // by a timer that fires inside it. Rejecting the dialog there ends the wait, and no file
        // dialog follows.
        connect(&poll, &QTimer::timeout, &w, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // The timer may fire before the dialog is up; such rounds are skipped until the right
            // title appears.
            if (!d || d->windowTitle() != QStringLiteral("Eksport do PDF")) return;
            auto* name = d->findChild<QLineEdit*>();
            QVERIFY(name);
            nameWidth = name->width();
            nameText = name->fontMetrics().horizontalAdvance(name->text());
            dialogWidth = d->width();
            titleText =
                QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(d->windowTitle());
            d->reject();
        });
        poll.start(20);
        w.acSavePDF->trigger();
        poll.stop();
        // A width above 0 proves that the timer really met the dialog; otherwise the comparisons
        // below would say nothing.
        QVERIFY(nameText > 0);
        // The limits of 8 and 100 pixels are lower than the 24 and 160 the dialog adds, which
        // leaves some room for the style's frames.
        QVERIFY2(nameWidth >= nameText + 8,
                 qPrintable(QStringLiteral("%1 < %2").arg(nameWidth).arg(nameText)));
        QVERIFY2(dialogWidth >= titleText + 100,
                 qPrintable(QStringLiteral("%1 < %2").arg(dialogWidth).arg(titleText)));
    }

    // First refuses the export and expects no file, then accepts it and expects a real PDF at the
    // chosen path, handed on for opening.
    void pdfExportWritesTheChosenFileOrNothing() {
        Fixture f(50);
        TfpRapPrev_FR3 w(f.report);
        w.ShowPreparedReport();
        QString preset, opened;
        const QString target = m_temp->filePath(QStringLiteral("wybrany.pdf"));
        w.openFile = [&](const QString& file) { opened = file; };
        // Replaced because the default would bring up the saved file notice and wait for an
        // answer.
        w.showSaved = [](const QString&) {};
        w.askPdfExport = [&](const QString& p) -> std::optional<PdfExportChoice> {
            preset = p;
            return std::nullopt;
        };
        w.acSavePDF->trigger();
        QVERIFY(preset.startsWith(QString::fromStdString(Path_TEMP)));
        QVERIFY(preset.endsWith(QStringLiteral(".PDF")));
        QVERIFY(!QFile::exists(preset));
        QVERIFY(!QFile::exists(target));
        QCOMPARE(w.Preview->pageCount(), 3);  // prepared again all the same

        w.askPdfExport = [&](const QString&) { return std::optional<PdfExportChoice>({target, true}); };
        w.acSavePDF->trigger();
        QFile pdf(target);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // A PDF file begins with these five characters, which is enough to tell it from an empty
        // or foreign file.
        QCOMPARE(pdf.read(5), QByteArray("%PDF-"));
        QCOMPARE(opened, target);
    }

    // The save dialog proposes the report's name in the export folder, not the temporary one
    // (which the system empties), and the user is told where the file went and can open its folder.
    void pdfSaveStartsInTheExportFolderAndSaysWhere() {
        QTemporaryDir exports;
        const std::string savedExport = Path_EXPORT;
        Path_EXPORT = exports.path().toStdString() + "/";
        Fixture f(5);
        TfpRapPrev_FR3 w(f.report);
        w.ShowPreparedReport();
        QString preset;
        QStringList saved, opened;
        const QString target = exports.filePath(QStringLiteral("zapisany.pdf"));
        w.askPdfExport = [&](const QString& p) -> std::optional<PdfExportChoice> {
            preset = p;
            return PdfExportChoice{target, false};
        };
        w.showSaved = [&](const QString& file) { saved << file; };
        w.openFile = [&](const QString& file) { opened << file; };
        w.acSavePDF->trigger();
        // Put back before the first check, because a failing QCOMPARE leaves the function at once
        // and later tests would inherit the changed folder.
        Path_EXPORT = savedExport;
        QCOMPARE(preset, exports.filePath(QStringLiteral("Próba.PDF")));
        QCOMPARE(saved, QStringList{target});
        QVERIFY(QFile::exists(target));
        // The choice was made with openAfterExport false, so the notice appears but the file is
        // not opened.
        QVERIFY(opened.isEmpty());

        // The notice itself: the full path, and "Otwórz folder" besides OK.
        QString text;
        QMessageBox::StandardButtons buttons;
        // The hook answers in place of the message box, as if the user had pressed Open, and keeps
        // the text and buttons for the checks below.
        setMessageBoxHook([&](QWidget*, QMessageBox::Icon, const QString&, const QString& t,
                              QMessageBox::StandardButtons b) {
            text = t;
            buttons = b;
            return QMessageBox::Open;
        });
        QString folderOf;
        // The last argument receives the file instead of a folder window being opened on the
        // screen.
        showSavedFileNotice(&w, QStringLiteral("Informacja"), target,
                            [&](const QString& file) { folderOf = file; });
        setMessageBoxHook({});
        QCOMPARE(text, QStringLiteral("Zapisano do: ") + QDir::toNativeSeparators(target));
        QVERIFY(buttons.testFlag(QMessageBox::Open) && buttons.testFlag(QMessageBox::Ok));
        QCOMPARE(folderOf, target);
    }

    // With no printer in the system "Drukuj" says so instead of a print dialog without one.
    void printWithoutAPrinterSaysSo() {
        Fixture f(5);
        TfpRapPrev_FR3 w(f.report);
        w.ShowPreparedReport();
        w.hasPrinter = [] { return false; };
        bool asked = false;
        // Assigns and returns true in one step, so any call would be noticed.
        w.askPrinter = [&](QPrinter&, int&, int&) { return asked = true; };
        QStringList shown;
        w.showMessage = [&](const QString& t, const QString& m, bool) { shown << t + u'|' + m; };
        w.acPrint->trigger();
        QVERIFY(!asked);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains(QStringLiteral("Brak drukarki")), qPrintable(shown[0]));
    }

    // The first half checks the message handed to the mail client and the PDF attached to it. The
    // second makes sending fail and checks what the user is told.
    void mailOpensAMessageWithThePdfAndNoRecipients() {
        Fixture f(5);
        TfpRapPrev_FR3 w(f.report);
        w.ShowPreparedReport();
        std::optional<ErrorMail> sent;
        w.sendMail = [&](const ErrorMail& m) { sent = m; };
        QStringList shown;
        w.showMessage = [&](const QString& t, const QString& m, bool) { shown << t + u'|' + m; };
        w.acMailPDF->trigger();
        QVERIFY(shown.isEmpty());
        QVERIFY(sent);
        QVERIFY(sent->recipients.isEmpty());
        QCOMPARE(sent->subject, QStringLiteral(" "));
        QCOMPARE(sent->body, QStringLiteral("Witam\r\n   dla: \r\nZ poważaniem\r\n  \r\n\r\n"));
        QCOMPARE(sent->attachments.size(), 1);
        QVERIFY(sent->attachments[0].endsWith(QStringLiteral(".PDF")));
        // The attachment is made in the temporary folder, unlike the saved PDF, which is proposed
        // in the export folder.
        QVERIFY(sent->attachments[0].startsWith(QString::fromStdString(Path_TEMP)));
        QFile pdf(sent->attachments[0]);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QCOMPARE(pdf.read(5), QByteArray("%PDF-"));

        // Without a mail client the user is told once, with the file that holds the report.
        w.sendMail = [](const ErrorMail&) { throw KvError("Nie można uruchomić programu pocztowego"); };
        w.acMailPDF->trigger();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].startsWith(QStringLiteral("Bład...|Nie udało się otworzyć programu pocztowego")),
                 qPrintable(shown[0]));
        QVERIFY2(shown[0].contains(QStringLiteral(".PDF")), qPrintable(shown[0]));
        QVERIFY2(shown[0].endsWith(QStringLiteral("\nSzczegóły: Nie można uruchomić programu pocztowego")),
                 qPrintable(shown[0]));
    }

    void printGoesToThePrinterTheDialogChose() {
        Fixture f(50);
        TfpRapPrev_FR3 w(f.report);
        w.ShowPreparedReport();
        const QString out = m_temp->filePath(QStringLiteral("drukarka.pdf"));
        w.hasPrinter = [] { return true; };
        // Plays the print dialog: it points the printer at a file and asks for pages 2 to 3,
        // counted from 1.
        w.askPrinter = [&](QPrinter& printer, int& from, int& to) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(out);
            from = 2;
            to = 3;
            return true;
        };
        w.acPrint->trigger();
        const std::string text = report::test::pdfText(out.toStdString());
        // PL1021 is the first row of page 2 and PL1001 the first of page 1, so one must be printed
        // and the other left out.
        QVERIFY(text.find("PL1021") != std::string::npos);
        QVERIFY(text.find("PL1001") == std::string::npos);
    }

    // Runs the real print procedure with installed templates and a single animal, so that attach,
    // prepare, show and detach happen in their proper order.
    void printProcedureShowsThePreviewModallyAndFreesIt() {
        QTemporaryDir dir;
        Path_SZABLONY = dir.path().toStdString() + "/";
        installTemplates();
        auto total = report::test::readOutTable("mdRZ00", true);
        auto empty = report::test::readOutTable("mdEmpty");
        auto producent = report::test::producerTable();
        report::test::addAnimal(*total, "PL777000111", 4, "001");
        PrintTables tables;
        tables.mdRZ00 = total.get();
        tables.mdEmpty = empty.get();
        tables.mdProducent = producent.get();
        report::test::RecordingUi ui;
        PreviewWindowOutput out;
        int pages = -1;
        bool modal = false;
        out.beforeShow = [&](TfpRapPrev_FR3& w) {
            pages = w.Preview->pageCount();
            // beforeShow runs before exec, so closing here would be too early. The zero timer
            // fires once the modal loop is running, notes the window's state and closes it;
            // otherwise exec would wait for a user.
            QTimer::singleShot(0, &w, [&w, &modal] {
                modal = w.isModal() && w.isVisible();
                w.acClose->trigger();
            });
        };
        QVERIFY(printReadOut(dmupfwDataBase_FR3(), tables, "000", ui, out));
        QCOMPARE(pages, 1);
        QVERIFY(modal);
        // Both checks show that the window was freed after the print: the global is null and its
        // callbacks are gone from the shared report, which lives on.
        QVERIFY(fpRapPrev_FR3 == nullptr);
        QVERIFY(dmupfwDataBase_FR3().frxReport.progress.onStart == nullptr);
    }

  private:
    // Created in initTestCase and kept until the test object is destroyed, which removes the
    // folder with all the files the tests wrote there.
    std::unique_ptr<QTemporaryDir> m_temp;
};

// Supplies main with a QApplication and runs the slots. The .moc include after it is needed
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestRapPrev)
#include "RapPrevTest.moc"
