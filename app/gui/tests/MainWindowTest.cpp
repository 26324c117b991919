#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <filesystem>
#include <fstream>

#include "app/gui/ErrorMemo.h"
#include "app/gui/TfDizevirezMain.h"
#include "app/gui/tests/MainWindowFixture.h"
#include "app/usage/gui/TfGET_TUKU.h"
#include "dialogs/core/KntrhList.h"
#include "dialogs/gui/TfGET_KNTRH_LIST.h"
#include "framework/core/AppPaths.h"
#include "framework/core/Crypt.h"
#include "framework/core/IniFile.h"
#include "framework/core/Utf8Path.h"
#include "framework/gui/FwLook.h"
#include "framework/gui/WindowUserInterface.h"
#include "outputs/report/TemplateInstall.h"
#include "registry/RegistryError.h"
#include "standin/testsupport/RegistryData.h"
#include "standin/testsupport/StandinProcess.h"

using namespace kv;
using namespace kv::gui;
using kv::test::OpenWindow;
using kv::test::openWindow;
using kv::test::part;
using kv::test::useTestFolders;
using kv::usage::TfGET_TUKU;
namespace fs = std::filesystem;

namespace {
// Every way of closing: Esc, the close button or Alt+F4 (a close event), and a cancel.
enum class CloseRoute { Escape, CloseEvent, Cancel };
// The key, the close event and the cancel enter the window at different points, yet the cases
// expect the same question and the same end from each.
void closeBy(TfDizevirezMain& w, CloseRoute route) {
    switch (route) {
        case CloseRoute::Escape:
            QTest::keyClick(&w, Qt::Key_Escape);
            break;
        case CloseRoute::CloseEvent:
            w.close();
            break;
        case CloseRoute::Cancel:
            w.reject();
            break;
    }
}
// The closing cases loop over this list, so a new route has to be added here as well as to the
// switch above.
constexpr CloseRoute kRoutes[] = {CloseRoute::Escape, CloseRoute::CloseEvent, CloseRoute::Cancel};

// Where typing into a date field starts.
enum class DateStart { ClickYear, ClickMonth, ClickDay, ClickDayAgain, ClickAfterText, SelectAll };

}  // namespace

// Lets a DateStart travel through the test data table, which stores its cells as QVariant; the
// macro has to stand outside every namespace.
Q_DECLARE_METATYPE(DateStart)

// The main window against the registry stand-in with the bundled sample data.
class MainWindowTest final : public QObject {
    Q_OBJECT

    fs::path m_root;
    // Held by the test so that the process lives as long as the window of the case; a new
    // assignment ends the one before.
    std::unique_ptr<test::StandinProcess> m_standin;
    // Texts of boxes without a Yes button, as "title: text".
    QStringList m_messages;
    QList<bool> m_folderOffered;  // per message: "Otwórz folder" beside OK
    QStringList m_questions;
    // The reply to each question; init sets it back to Yes, so a case that needs No sets it
    // itself.
    bool m_answer = true;
    std::function<void()> m_whenAsked;  // runs as each question is asked

    OpenWindow makeWindow(test::StandinOptions options = {}) {
        m_standin = std::make_unique<test::StandinProcess>(test::sampleDataFile(), options);
        m_standin->writeIni(ProgramIni());
        auto w = openWindow();
        w->show();
        return w;
    }

    // Fills in the account and producer of the bundled sample data; cases with their own registry
    // data fill in other values.
    static void fillLogin(TfDizevirezMain& w) {
        part<QLineEdit>(w, "edUser")->setText(QStringLiteral("demo"));
        part<QLineEdit>(w, "edPassword")->setText(QStringLiteral("demo-haslo"));
        part<QLineEdit>(w, "edNumerProducenta")->setText(QStringLiteral("012345678"));
    }

    // The herd bar of the status bar: it steps once for every animal the download reads.
    static QProgressBar* herdBar(TfDizevirezMain& w) {
        // The panel is a plain widget with the bar inside it, so the bar is found by its type.
        return part<QWidget>(w, "sbHerdProgress")->findChild<QProgressBar*>();
    }

    // Adds up a column's integers; a cell holding anything else, such as an empty one, adds
    // nothing. The cases compare the group sizes summed this way with the number of animals.
    static int sumOf(const core::MemTable& t, std::string_view field) {
        int sum = 0;
        const int f = t.requireField(field);
        for (int r = 0; r < t.recordCount(); ++r)
            if (const kv::core::FieldValue v = t.cell(r, f); std::holds_alternative<int>(v))
                sum += std::get<int>(v);
        return sum;
    }

  private Q_SLOTS:
    void initTestCase() {
        // The process id in the name keeps runs at the same time apart.
        m_root = fs::temp_directory_path() / ("kv_main_window_" + std::to_string(::getpid()));
        useTestFolders(m_root);
    }
    void cleanupTestCase() { fs::remove_all(m_root); }
    // Message boxes are recorded; questions are answered by m_answer and recorded too.
    void init() {
        m_messages.clear();
        m_questions.clear();
        m_answer = true;
        // Installed before each case, so command code that would open a box gets its answer at
        // once and the run never waits for a user.
        setMessageBoxHook([this](QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons buttons) {
            // A Yes button is what tells a question from a message.
            if (buttons & QMessageBox::Yes) {
                m_questions << title + QStringLiteral(": ") + text;
                // Runs before the answer is given, while the asking command still waits; the
                // cancel case uses that moment to press "Przerwij".
                if (m_whenAsked) m_whenAsked();
                return m_answer ? QMessageBox::Yes : QMessageBox::No;
            }
            m_messages << title + QStringLiteral(": ") + text;
            // Appended together with the message, so within a case that clears both lists the same
            // index belongs to the same box.
            m_folderOffered << bool(buttons & QMessageBox::Open);
            return QMessageBox::Ok;
        });
    }
    // Qt Test calls this after a failed case too, so neither the hook nor a callback holding
    // references to a case's locals reaches the next case.
    void cleanup() {
        setMessageBoxHook({});
        m_whenAsked = {};
    }

    void startsIdleWithOnlyTheLoadedTab() {
        auto w = makeWindow();
        // Slot 0 is the total and the rest are the herds; before a download none of them has
        // anything to show.
        for (int slot = 0; slot < core::HerdSlotCount; ++slot) QVERIFY(!w->slotTabShown(slot));
        QCOMPARE(part<QTabWidget>(*w, "cxPageControl1")->currentWidget(), part<QWidget>(*w, "cxTabSheet1"));
        QVERIFY(part<QLabel>(*w, "sbSpacer")->isVisible());
        QVERIFY(!part<QLabel>(*w, "sbStatus")->isVisible() && !part<QWidget>(*w, "sbOverall")->isVisible() &&
                !part<QLabel>(*w, "sbHerd")->isVisible());
        QVERIFY(part<QLabel>(*w, "sbVersion")->text().startsWith(QStringLiteral("Ver.: ")));
        QVERIFY(!part<QLabel>(*w, "sbDate")->text().isEmpty());
        QVERIFY(!part<QGroupBox>(*w, "lcErrors")->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Kolvarenta_dizevirez bydła"));
    }

    // Every component the window's handlers and documents name is there under that name.
    void componentsCarryTheirNames() {
        auto w = makeWindow();
        QStringList names{QStringLiteral("cxButton1"),
                          QStringLiteral("cxButton2"),
                          QStringLiteral("cxButton3"),
                          QStringLiteral("cxButton4"),
                          QStringLiteral("cxButton5"),
                          QStringLiteral("cxButton6"),
                          QStringLiteral("cxButton7"),
                          QStringLiteral("edUser"),
                          QStringLiteral("edPassword"),
                          QStringLiteral("edNumerProducenta"),
                          QStringLiteral("edNazwa"),
                          QStringLiteral("edStanDanychNaDzien"),
                          QStringLiteral("edDizevirezNaDzien"),
                          QStringLiteral("edDobrKrowMamek"),
                          QStringLiteral("edDobrOpasow"),
                          QStringLiteral("edDobrKrow"),
                          QStringLiteral("lcErrors"),
                          QStringLiteral("mErrors"),
                          QStringLiteral("cxPageControl1"),
                          QStringLiteral("cxTabSheet1"),
                          QStringLiteral("mLoaded"),
                          QStringLiteral("cxDateEdit1"),
                          QStringLiteral("dbBandView"),
                          QStringLiteral("dxBarManager1Bar1")};
        // The slot is padded to two digits with zeros, so slot 3 is looked up as "tsStado03".
        for (int slot = 0; slot < core::HerdSlotCount; ++slot)
            names << QStringLiteral("tsStado%1").arg(slot, 2, 10, QLatin1Char('0'));
        // Looked up with findChild and not part(), so a missing name fails this case alone and
        // does not abort the whole program.
        for (const QString& name : names) QVERIFY2(w->findChild<QWidget*>(name), qPrintable(name));
        // A timer is no QWidget and so cannot stand in the list of names above.
        auto* timer = w->findChild<QTimer*>(QStringLiteral("Timer1"));
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        // Hidden, but still in use: datePanelFollowsTheDate takes the expected date format from
        // it.
        QVERIFY(!part<QDateEdit>(*w, "cxDateEdit1")->isVisible());
        // The page order: total, the twenty herds, the raw answers.
        QCOMPARE(part<QTabWidget>(*w, "cxPageControl1")->count(), core::HerdSlotCount + 1);
        QCOMPARE(part<QTabWidget>(*w, "cxPageControl1")->widget(0)->objectName(),
                 QStringLiteral("tsStado00"));
        QCOMPARE(part<QTabWidget>(*w, "cxPageControl1")->widget(20)->objectName(),
                 QStringLiteral("tsStado20"));
        QCOMPARE(part<QTabWidget>(*w, "cxPageControl1")->widget(core::HerdSlotCount),
                 part<QWidget>(*w, "cxTabSheet1"));
        // cxButton6 is left out because it is a tool button, as other cases look it up.
        for (QPushButton* b : {part<QPushButton>(*w, "cxButton1"), part<QPushButton>(*w, "cxButton2"),
                               part<QPushButton>(*w, "cxButton3"), part<QPushButton>(*w, "cxButton4"),
                               part<QPushButton>(*w, "cxButton5"), part<QPushButton>(*w, "cxButton7")}) {
            QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));
            QCOMPARE(b->iconSize(), QSize(16, 16));
        }
        // The bottom panel of the base window stays hidden in this window.
        QVERIFY(!w->panelBottomShown());
    }

    // Idle: the spacer takes the free width. Loading: the two progress panels share it; the
    // herd panel shows only when asked for. Version and date always show.
    void statusBarLayouts() {
        auto w = makeWindow();
        // A placement stored by an earlier window may be maximised, which would keep the resize
        // from taking effect.
        w->setWindowState(Qt::WindowNoState);
        w->resize(1000, 700);
        // The widths checked below are real only once the window is on the screen and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Called in both idle layouts and in the loading one: the two outer panels keep their
        // widths whatever the middle shows.
        auto fixed = [&] {
            QCOMPARE(part<QLabel>(*w, "sbVersion")->width(), 80);
            QCOMPARE(part<QLabel>(*w, "sbDate")->width(), 110);
            QVERIFY(part<QLabel>(*w, "sbVersion")->isVisible() && part<QLabel>(*w, "sbDate")->isVisible());
        };
        // Tried repeatedly, since the layout is applied only as events are processed.
        QTRY_VERIFY(part<QLabel>(*w, "sbSpacer")->width() > 300);
        fixed();
        QVERIFY(!part<QLabel>(*w, "sbHerd")->isVisible() && !part<QLabel>(*w, "sbStatus")->isVisible());
        QVERIFY(!part<QWidget>(*w, "sbOverall")->isVisible() &&
                !part<QWidget>(*w, "sbHerdProgress")->isVisible());

        // Both texts are set so that the switch of layout has something to clear; the check after
        // it expects them empty.
        part<QLabel>(*w, "sbHerd")->setText(QStringLiteral("Stado: 001"));
        part<QLabel>(*w, "sbStatus")->setText(QStringLiteral("Autoryzacja"));
        w->Set_SB_Panels(true, false);
        QVERIFY(!part<QLabel>(*w, "sbSpacer")->isVisible() && !part<QLabel>(*w, "sbHerd")->isVisible());
        QVERIFY(part<QLabel>(*w, "sbStatus")->isVisible() && part<QWidget>(*w, "sbOverall")->isVisible() &&
                part<QWidget>(*w, "sbHerdProgress")->isVisible());
        QVERIFY(part<QLabel>(*w, "sbStatus")->text().isEmpty() &&
                part<QLabel>(*w, "sbHerd")->text().isEmpty());
        QTRY_VERIFY(part<QWidget>(*w, "sbOverall")->width() > 150);
        // The two panels share what is left, and an odd number of pixels cannot be halved, hence
        // the tolerance of one.
        QVERIFY(qAbs(part<QWidget>(*w, "sbOverall")->width() -
                     part<QWidget>(*w, "sbHerdProgress")->width()) <= 1);
        QCOMPARE(part<QLabel>(*w, "sbStatus")->width(), 220);
        auto* overall = part<QWidget>(*w, "sbOverall")->findChild<QProgressBar*>();
        QVERIFY(overall);
        // Two steps from the start: nothing is downloaded yet, so the number of herds is not
        // known.
        QCOMPARE(overall->maximum(), 2);
        QCOMPARE(overall->value(), 0);
        QCOMPARE(overall->width(), part<QWidget>(*w, "sbOverall")->width());
        fixed();
        // Kept to show below that the herd panel takes its 60 pixels from the progress panels.
        const int shared = part<QWidget>(*w, "sbOverall")->width();

        w->Set_SB_Panels(true, true);
        QVERIFY(part<QLabel>(*w, "sbHerd")->isVisible());
        QTRY_COMPARE(part<QLabel>(*w, "sbHerd")->width(), 60);
        QTRY_VERIFY(part<QWidget>(*w, "sbOverall")->width() < shared);
        // Asked for once, the herd panel keeps showing in the next loading layout.
        w->Set_SB_Panels(true, false);
        QVERIFY(part<QLabel>(*w, "sbHerd")->isVisible());
        // The herd code and an animal's number are never cut.
        part<QLabel>(*w, "sbHerd")->setText(QStringLiteral("Stado: 012345678-001"));
        part<QLabel>(*w, "sbStatus")
            ->setText(QStringLiteral("Pobier. dod. inform.: PL005000123456789 (ponowienie 2)"));
        // The text fits when the label's inner width is at least the width of the text in its
        // font; both labels have to grow beyond their usual 60 and 220 pixels.
        for (QLabel* l : {part<QLabel>(*w, "sbHerd"), part<QLabel>(*w, "sbStatus")})
            QTRY_VERIFY2(l->contentsRect().width() >= l->fontMetrics().horizontalAdvance(l->text()),
                         qPrintable(l->text()));

        // Going idle hides the herd panel, although it stayed through the change from one loading
        // layout to the next.
        w->Set_SB_Panels(false, false);
        QVERIFY(part<QLabel>(*w, "sbSpacer")->isVisible() && !part<QLabel>(*w, "sbHerd")->isVisible() &&
                !part<QWidget>(*w, "sbOverall")->isVisible());
        QTRY_VERIFY(part<QLabel>(*w, "sbSpacer")->width() > 300);
        fixed();
    }

    // The date panel is filled at start and follows the date at the next tick of its
    // one-second timer, midnight too.
    void datePanelFollowsTheDate() {
        auto w = makeWindow();
        QCOMPARE(part<QLabel>(*w, "sbDate")->text(),
                 QDate::currentDate().toString(part<QDateEdit>(*w, "cxDateEdit1")->displayFormat()));
        auto* timer = w->findChild<QTimer*>(QStringLiteral("Timer1"));
        QVERIFY(timer);
        // Made after the window has connected its own handler, so that handler has run by the time
        // a tick counts here.
        QSignalSpy ticks(timer, &QTimer::timeout);
        QDate today(2026, 12, 31);
        // The clock reads today by reference, so assigning a new date moves the window's date
        // without waiting for a real midnight.
        w->setClock([&today] { return today; });
        // The timer ticks each second and wait() allows five by default, which leaves room on a
        // slow machine.
        QVERIFY(ticks.wait());
        QCOMPARE(part<QLabel>(*w, "sbDate")->text(), QStringLiteral("2026-12-31"));
        today = QDate(2027, 1, 1);
        QVERIFY(ticks.wait());
        QCOMPARE(part<QLabel>(*w, "sbDate")->text(), QStringLiteral("2027-01-01"));
    }

    // Ticking "Z" from the keyboard marks the row at once and leaves the focus on it, in the
    // table's order and when the grid is sorted by the tick itself.
    void tickingKeepsTheFocusedRow_data() {
        // A sort column of -1 leaves the grid in the table's own order.
        QTest::addColumn<int>("sortColumn");
        QTest::addColumn<int>("cursorColumn");
        QTest::newRow("unsorted") << -1 << 0;
        QTest::newRow("sorted by Z") << 0 << 0;
        // Space ticks the animal from whichever column the cursor is in.
        QTest::newRow("unsorted, cursor on the number") << -1 << 2;
        QTest::newRow("sorted by Z, cursor on the last column") << 0 << 10;
    }
    void tickingKeepsTheFocusedRow() {
        QFETCH(int, sortColumn);
        QFETCH(int, cursorColumn);
        auto w = makeWindow();
        fillLogin(*w);
        w->cxButton1Click();
        DataGrid* grid = w->readOutGrid(0);
        // The grid can take the keyboard focus only on a visible page, so both the outer and the
        // inner tab are chosen first.
        part<QTabWidget>(*w, "cxPageControl1")->setCurrentIndex(0);
        w->findChild<QTabWidget*>(QStringLiteral("pcStado00"))->setCurrentIndex(0);
        // Sorting by the tick is the hard case: changing the tick may move the very row that has
        // the focus.
        if (sortColumn >= 0) grid->view()->sortByColumn(sortColumn, Qt::AscendingOrder);
        QTableView* view = grid->view();
        view->setFocus();
        // Row 2 is a row of the sorted view, not of the table.
        view->setCurrentIndex(grid->proxy()->index(2, cursorColumn));
        // focusedRow() gives the table's record, which stays the same when the view reorders, so
        // it is what the later checks compare.
        const int record = grid->focusedRow();
        QVERIFY(record >= 0);
        core::MemTable& t = w.tables().mdRZ00();
        const int z = t.requireField("ZAZNACZONE");
        // Asks for the current row at each call, because the ticked row may by then stand
        // elsewhere in the view.
        auto cell = [&](int column) { return grid->proxy()->index(view->currentIndex().row(), column); };
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(std::get<bool>(t.cell(record, z)), true);
        QCOMPARE(grid->focusedRow(), record);
        const QFont marked = cell(2).data(Qt::FontRole).value<QFont>();
        // The tick has to be visible too: column 2 turns bold and italic and column 5 turns red.
        QVERIFY(marked.bold() && marked.italic());
        QCOMPARE(cell(5).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
        // A second Space takes the tick back, and with it the font and the colour.
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(std::get<bool>(t.cell(record, z)), false);
        QCOMPARE(grid->focusedRow(), record);
        QVERIFY(!cell(2).data(Qt::FontRole).value<QFont>().bold());
        QCOMPARE(cell(5).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
    }

    // Closing the window (or Esc) while a download runs stops the running call; the window
    // closes once the command has ended and left the tables consistent.
    void closingDuringADownloadWaitsForItsEnd_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close") << false;
        QTest::newRow("Esc") << true;
    }
    void closingDuringADownloadWaitsForItsEnd() {
        QFETCH(bool, escape);
        auto w = makeWindow();
        fillLogin(*w);
        // The close comes with the first animal read, so the download certainly runs: the rest
        // of the first herd and the whole second herd are still to be fetched.
        bool closed = false;
        bool stayedOpen = false;
        // Checked before connecting, since the whole case depends on this bar's signal.
        QVERIFY(herdBar(*w));
        // Runs inside cxButton1Click, as the download moves the bar. The window is the context
        // object, so the connection ends with it.
        connect(herdBar(*w), &QProgressBar::valueChanged, w.get(), [&](int animals) {
            // Resetting the bar to 0 also emits the signal, and the flag keeps later steps from
            // closing a second time.
            if (closed || animals < 1) return;
            closed = true;
            QVERIFY(w->commandRunning());
            if (escape)
                QTest::keyClick(w.get(), Qt::Key_Escape);
            else
                w->close();
            // The request has to be remembered while the window stays open, since the command
            // still works on its tables.
            stayedOpen = w->isVisible() && w->closePending();
        });
        // Returns once the stopped command has ended, so the tables can be read right after it.
        w->cxButton1Click();
        QVERIFY(closed);
        // Taken inside the signal and checked here, where a failure ends the test function itself
        // and not just the lambda.
        QVERIFY(stayedOpen);
        QVERIFY2(
            part<QPlainTextEdit>(*w, "mErrors")
                ->toPlainText()
                .contains(QStringLiteral("Przerwano przez użytkownika")),
            qPrintable(part<QPlainTextEdit>(*w, "mErrors")->toPlainText() + u'\n' + m_messages.join(u'\n')));
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
        core::ResultTables& t = w.tables();
        // Each animal read belongs to one group, so the group sizes add up to the rows even when
        // the download stops half way.
        QCOMPARE(sumOf(t.mdGT00(), "Ilosc"), t.mdRZ00().recordCount());
        // The closing itself may come only with later events, so it is waited for.
        QTRY_VERIFY(!w->isVisible());
        // The close was asked for during the download: it is not asked about again.
        QVERIFY2(m_questions.isEmpty(), qPrintable(m_questions.join(u'\n')));
    }

    // With downloaded data every way of closing asks first; No keeps the window, data and marks.
    void closingWithDataAsksFirst() {
        auto w = makeWindow();
        fillLogin(*w);
        w->cxButton1Click();
        core::MemTable& total = w.tables().mdRZ00();
        QVERIFY(total.recordCount() > 0);
        // A tick is data too: the checks after No look for it in the same cell.
        total.updateCell(0, total.requireField(core::fld::ZAZNACZONE), true);
        const int rows = total.recordCount();
        const QString question =
            QStringLiteral("Pytanie: Czy zamknąć program? Pobrane dane i zaznaczenia zostaną utracone.");
        m_answer = false;
        for (CloseRoute route : kRoutes) {
            // Cleared for each route, so the comparison proves exactly one question per attempt.
            m_questions.clear();
            closeBy(*w, route);
            QCOMPARE(m_questions, QStringList{question});
            QVERIFY(w->isVisible());
            QCOMPARE(total.recordCount(), rows);
            QVERIFY(std::get<bool>(total.cell(0, total.requireField(core::fld::ZAZNACZONE))));
        }
        // Asked once, also where the close event goes on to a cancel.
        m_answer = true;
        m_questions.clear();
        closeBy(*w, CloseRoute::Escape);
        QCOMPARE(m_questions, QStringList{question});
        // With Yes the same route closes the window.
        QTRY_VERIFY(!w->isVisible());
    }

    // "Czyszczenie danych" with downloaded data asks first; No keeps the data and the ticks.
    // Without data there is nothing to lose and nothing to ask.
    void clearingDataAsksFirst() {
        auto w = makeWindow();
        const QString question = QStringLiteral("Pytanie: Wyczyścić pobrane dane i zaznaczenia?");
        // Called on an empty window first, where no question may appear.
        w->cxButton2Click();
        QVERIFY2(m_questions.isEmpty(), qPrintable(m_questions.join(u'\n')));
        fillLogin(*w);
        w->cxButton1Click();
        core::MemTable& total = w.tables().mdRZ00();
        const int rows = total.recordCount();
        QVERIFY(rows > 0);
        total.updateCell(0, total.requireField(core::fld::ZAZNACZONE), true);
        // Clears what the download may have asked, so only the question of the button counts.
        m_questions.clear();
        m_answer = false;
        // Pressed as a button here, which also proves that it is connected to its handler.
        part<QPushButton>(*w, "cxButton2")->click();
        QCOMPARE(m_questions, QStringList{question});
        QCOMPARE(total.recordCount(), rows);
        QVERIFY(std::get<bool>(total.cell(0, total.requireField(core::fld::ZAZNACZONE))));
        m_questions.clear();
        m_answer = true;
        part<QPushButton>(*w, "cxButton2")->click();
        QCOMPARE(m_questions, QStringList{question});
        // Yes empties the table, so the question was not merely recorded.
        QCOMPARE(total.recordCount(), 0);
    }

    void closingWithoutDataDoesNotAsk() {
        for (CloseRoute route : kRoutes) {
            // Each route closes its window, so each needs a new one.
            auto w = makeWindow();
            closeBy(*w, route);
            QVERIFY2(m_questions.isEmpty(), qPrintable(m_questions.join(u'\n')));
            QTRY_VERIFY(!w->isVisible());
        }
    }

    // The window's placement is stored when it closes and taken at the next start: a window
    // left normal comes back normal with its size, a maximised one maximised.
    void storedPlacementComesBack() {
        QSize left;
        {
            auto w = makeWindow();
            w->setWindowState(Qt::WindowNoState);
            // A little wider than the minimum, so that the size stored is one the layout can give
            // back unchanged.
            w->resize(w->minimumSizeHint().width() + 30, 500);
            // The platform window has taken the new size.
            QTRY_COMPARE(w->windowHandle()->size(), w->size());
            // Taken before the close, after the platform has accepted the size.
            left = w->size();
            // Closing stores the placement. The block then destroys this window before the next
            // one reads it.
            w->close();
        }
        {
            auto w = makeWindow();
            QVERIFY(!(w->windowState() & Qt::WindowMaximized));
            QCOMPARE(w->size(), left);
            w->setWindowState(Qt::WindowMaximized);
            // The state is reached only when the platform reports it; closing earlier could store
            // the normal size.
            QTRY_VERIFY(w->windowHandle()->windowStates() & Qt::WindowMaximized);
            w->close();
        }
        // The third window only reads what the second one left.
        auto w = makeWindow();
        QVERIFY(w->windowState() & Qt::WindowMaximized);
    }

    // A producer chosen from the list fills the login fields and, last, the name; one more digit
    // typed into the producer number then clears the name. The next opening starts at that entry.
    void producerFromTheListFillsTheFields() {
        auto w = makeWindow();
        WindowUserInterface quiet(nullptr);
        dialogs::KntrhList list = dialogs::KntrhList::fromSettings();
        dialogs::KntrhDane dane;
        dane.NAZWA = "Gospodarstwo Rolne Nowak";
        dane.LOGIN = "nowak";
        dane.HASLO = "tajne1";
        // Eight digits, so the field still has room for the ninth one typed below.
        dane.PRODUCENT = "01234567";
        const std::int32_t id = list.add(dane, quiet);
        QVERIFY(id > 0);
        // Three outcomes stay apart: -1 means that the dialog never opened, 0 that it opened
        // without a current entry.
        std::int32_t startedAt = -1;
        QTimer poll;
        // cxButton6Click does not return while its dialog is open, so the timer picks the entry
        // and accepts from inside the dialog's event loop.
        connect(&poll, &QTimer::timeout, w.get(), [&] {
            if (auto* dialog = qobject_cast<dialogs::TfGET_KNTRH_LIST*>(QApplication::activeModalWidget())) {
                // Overwritten at each opening; the check at the end therefore sees where the
                // second one started.
                startedAt = dialog->current() ? dialog->current()->ID : 0;
                // The row is looked up from the id, so the order of the list does not matter.
                dialog->cxGrid1->setCurrentIndex(dialog->mdList->index(dialog->mdList->rowOfId(id), 0));
                dialog->btnAccept->click();
            }
        });
        poll.start(20);
        w->cxButton6Click();
        QCOMPARE(part<QLineEdit>(*w, "edUser")->text(), QStringLiteral("nowak"));
        QCOMPARE(part<QLineEdit>(*w, "edPassword")->text(), QStringLiteral("tajne1"));
        QCOMPARE(part<QLineEdit>(*w, "edNumerProducenta")->text(), QStringLiteral("01234567"));
        // The name has to survive the filling: a change of the producer number clears it, so it
        // must be set after the number.
        QCOMPARE(part<QLineEdit>(*w, "edNazwa")->text(), QStringLiteral("Gospodarstwo Rolne Nowak"));
        QCOMPARE(w->kntrhId(), id);
        part<QLineEdit>(*w, "edNumerProducenta")->setFocus();
        // Puts the cursor behind the last digit, so typing 8 turns 01234567 into 012345678.
        part<QLineEdit>(*w, "edNumerProducenta")->end(false);
        QTest::keyClick(part<QLineEdit>(*w, "edNumerProducenta"), Qt::Key_8);
        QCOMPARE(part<QLineEdit>(*w, "edNumerProducenta")->text(), QStringLiteral("012345678"));
        QVERIFY(part<QLineEdit>(*w, "edNazwa")->text().isEmpty());
        // A second opening, made only to see at which entry it starts.
        w->cxButton6Click();
        poll.stop();
        QCOMPARE(startedAt, id);
        // The list is stored in the folders of the whole run, so the entry is taken out again.
        list.remove(*list.find(id), quiet);
    }

    // The test-account switch is read when the window is made: off, an empty login is sent as
    // an empty login; on, an empty login takes the whole test account.
    void setLoginWithAndWithoutTheTestAccount_data() {
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("sent");
        // The typed password and producer go out as they are; nothing is filled in.
        QTest::newRow("off, empty login")
            << false << QStringLiteral("")
            << QStringList{QStringLiteral(""), QStringLiteral("haslo"), QStringLiteral("111111111")};
        // Once the login is empty, the typed password and producer are replaced as well, not only
        // the login.
        QTest::newRow("on, empty login")
            << true << QStringLiteral("")
            << QStringList{QStringLiteral("serwis"), QStringLiteral("Hasło&1"), QStringLiteral("987654321")};
        // A typed login wins over the switch, so none of the test account is used.
        QTest::newRow("on, own login")
            << true << QStringLiteral("jan")
            << QStringList{QStringLiteral("jan"), QStringLiteral("haslo"), QStringLiteral("111111111")};
    }
    void setLoginWithAndWithoutTheTestAccount() {
        QFETCH(bool, switchOn);
        QFETCH(QString, login);
        QFETCH(QStringList, sent);
        {
            // The inner block ends this object before the window is made, which is when the switch
            // is read.
            IniFile common(CommonIniPath());
            common.writeBool("PARAM", "ZILK_Login", switchOn);
            common.writeString("ZILK_TEST", "Login", "serwis");
            // Stored encrypted; the row with the switch on expects it back in clear, so the window
            // has to decrypt it.
            common.writeString("ZILK_TEST", "Password", Crypt("Hasło&1", 'E', CryptKey()));
            common.writeString("ZILK_TEST", "Producent", "987654321");
        }
        auto w = makeWindow();
        // The window has read the switch by now; turning it off keeps the test account out of
        // later cases.
        IniFile(CommonIniPath()).writeBool("PARAM", "ZILK_Login", false);
        part<QLineEdit>(*w, "edUser")->setText(login);
        part<QLineEdit>(*w, "edPassword")->setText(QStringLiteral("haslo"));
        part<QLineEdit>(*w, "edNumerProducenta")->setText(QStringLiteral("111111111"));
        w->Set_Login();
        // The outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((QStringList{QString::fromStdString(w->login().login),
                              QString::fromStdString(w->login().password),
                              QString::fromStdString(w->login().producer)}),
                 sent);
    }

    // Over the total grid: a row as high as the buttons plus 2 pixels, the buttons side by
    // side in the order usage change, XLS, CSV, print.
    void totalButtonRowAsShown() {
        auto w = makeWindow();
        // No download runs here, so the total tab has to be made visible by hand.
        part<QTabWidget>(*w, "cxPageControl1")->setTabVisible(0, true);
        part<QTabWidget>(*w, "cxPageControl1")->setCurrentIndex(0);
        w->findChild<QTabWidget*>(QStringLiteral("pcStado00"))->setCurrentIndex(0);
        QTRY_VERIFY(part<QPushButton>(*w, "cxButton3")->isVisible());
        // Compared with the button's real height, so the check holds for whatever height the style
        // gives it.
        QCOMPARE(part<QWidget>(*w, "pnlTotalButtons")->height(),
                 part<QPushButton>(*w, "cxButton3")->height() + 2);
        QPushButton* previous = part<QPushButton>(*w, "cxButton3");
        for (QPushButton* b : {part<QPushButton>(*w, "cxButton4"), part<QPushButton>(*w, "cxButton7"),
                               part<QPushButton>(*w, "cxButton5")}) {
            // QRect::right() is the last pixel inside, so the neighbour starts one further: a
            // button at x 0 and 75 wide has right() 74, and the next has x 75.
            QCOMPARE(b->x(), previous->geometry().right() + 1);
            QCOMPARE(b->y(), previous->y());
            previous = b;
        }
    }

    void passwordToggleAndProducerClearingTheName() {
        auto w = makeWindow();
        part<QLineEdit>(*w, "edPassword")->setText(QStringLiteral("tajne1"));
        // displayText() is what the field paints, while text() would be the same in both states.
        QCOMPARE(part<QLineEdit>(*w, "edPassword")->displayText(), QStringLiteral("******"));
        part<QAction>(*w, "edPasswordButton")->trigger();
        QCOMPARE(part<QLineEdit>(*w, "edPassword")->displayText(), QStringLiteral("tajne1"));
        // The second press has to hide the password again, so the action is a toggle and not a
        // one-way reveal.
        part<QAction>(*w, "edPasswordButton")->trigger();
        QCOMPARE(part<QLineEdit>(*w, "edPassword")->displayText(), QStringLiteral("******"));

        part<QLineEdit>(*w, "edNumerProducenta")->setText(QStringLiteral("12345678"));
        // Set after the number, because changing the number would clear it again.
        part<QLineEdit>(*w, "edNazwa")->setText(QStringLiteral("Gospodarstwo Rolne"));
        // A key press and not setText, to prove that the user's typing clears the name.
        QTest::keyClick(part<QLineEdit>(*w, "edNumerProducenta"), Qt::Key_9);
        QCOMPARE(part<QLineEdit>(*w, "edNumerProducenta")->text(), QStringLiteral("123456789"));
        QVERIFY(part<QLineEdit>(*w, "edNazwa")->text().isEmpty());
    }

    // The producer number takes nine digits; a pasted number loses its "PL" and blanks whole,
    // not cut to nine characters first.
    void producerNumberTakesDigitsOnly_data() {
        // before is the text in the field at the start; typed and pasted are applied in that order
        // when not empty, and after is the text expected at the end.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        // Typing drops each unwanted character by itself, so the digits around the letters and the
        // blank still arrive.
        QTest::newRow("letters typed") << ""
                                       << "PL01a2 3"
                                       << ""
                                       << "0123";
        // The tenth digit finds the field full and is dropped; the first nine stay.
        QTest::newRow("tenth digit typed") << ""
                                           << "0123456789"
                                           << ""
                                           << "012345678";
        QTest::newRow("PL pasted") << ""
                                   << ""
                                   << "PL012345678"
                                   << "012345678";
        // Blanks go first and the prefix may be in lower case, which leaves exactly nine digits.
        QTest::newRow("PL and blanks pasted") << ""
                                              << ""
                                              << " pl 012 345 678 "
                                              << "012345678";
        // A letter within the digits refuses the whole paste; no 4 or 5 is taken from it.
        QTest::newRow("letters pasted") << "0123"
                                        << ""
                                        << "45x6"
                                        << "0123";
        // Ten digits remain after the prefix. They are refused rather than cut to nine, which
        // would give a wrong number without a word.
        QTest::newRow("too long pasted") << ""
                                         << ""
                                         << "PL0123456789"
                                         << "";
        // The paste lands behind "01", so its prefix does not start the number and the old text
        // stays.
        QTest::newRow("PL inside pasted") << "01"
                                          << ""
                                          << "PL23"
                                          << "01";
    }
    void producerNumberTakesDigitsOnly() {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        auto w = makeWindow();
        QLineEdit* e = part<QLineEdit>(*w, "edNumerProducenta");
        e->setText(before);
        e->setFocus();
        // Typing and pasting both go behind the text already there, as a user continuing a number
        // would do.
        e->end(false);
        if (!typed.isEmpty()) QTest::keyClicks(e, typed);
        if (!pasted.isEmpty()) {
            // Goes through the real clipboard and paste(), since a pasted text is treated as a
            // whole and not key by key.
            QApplication::clipboard()->setText(pasted);
            e->paste();
        }
        QCOMPARE(e->text(), after);
    }

    // Digits go into a date field as they are typed, into an empty one too, and replace the
    // whole date after a click anywhere in it or Ctrl+A.
    void typingADate_data() {
        QTest::addColumn<bool>("empty");
        QTest::addColumn<DateStart>("start");
        // The starts cover how a cursor gets into the field; the typed digits and the expected
        // date are the same for each.
        QTest::newRow("filled, click on the year") << false << DateStart::ClickYear;
        QTest::newRow("empty, click on the year") << true << DateStart::ClickYear;
        QTest::newRow("filled, click on the month") << false << DateStart::ClickMonth;
        QTest::newRow("filled, click on the day") << false << DateStart::ClickDay;
        QTest::newRow("filled, second click on the day") << false << DateStart::ClickDayAgain;
        QTest::newRow("filled, click after the text") << false << DateStart::ClickAfterText;
        QTest::newRow("empty, click after the text") << true << DateStart::ClickAfterText;
        QTest::newRow("filled, Ctrl+A") << false << DateStart::SelectAll;
        QTest::newRow("empty, Ctrl+A") << true << DateStart::SelectAll;
    }
    void typingADate() {
        QFETCH(bool, empty);
        QFETCH(DateStart, start);
        auto w = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        DateField* f = part<DateField>(*w, "edStanDanychNaDzien");
        // The date has two different digits in the month and the day, so a leftover of the old
        // value would show in the result.
        f->setValue(EncodeDate(2021, 11, 28));
        if (empty) f->clear();
        QVERIFY(f->isEmpty() == empty);
        // The date editor holds its text in an inner line edit, and that is the widget a mouse
        // click reaches.
        QLineEdit* text = f->editor()->findChild<QLineEdit*>();
        QVERIFY(text);
        const QFontMetrics metrics(text->font());
        // "2021-11-28": the middle of each part, and past the end of the text.
        const auto at = [&](int chars) {
            // The x is the width of the first characters plus 3 pixels: at(6) measures "2021-1"
            // and so falls in the middle of the month.
            return QPoint(metrics.horizontalAdvance(QStringLiteral("2021-11-28").left(chars)) + 3,
                          text->height() / 2);
        };
        // The click goes where a mouse's goes, to the text inside the field.
        switch (start) {
            case DateStart::ClickYear:
                QTest::mouseClick(text, Qt::LeftButton, {}, at(2));
                break;
            case DateStart::ClickMonth:
                QTest::mouseClick(text, Qt::LeftButton, {}, at(6));
                break;
            case DateStart::ClickDay:
                QTest::mouseClick(text, Qt::LeftButton, {}, at(9));
                break;
            case DateStart::ClickDayAgain:
                // The first click gives the field its focus, so the second one lands in a field
                // that is already being edited.
                QTest::mouseClick(text, Qt::LeftButton, {}, at(2));
                QTest::mouseClick(text, Qt::LeftButton, {}, at(9));
                break;
            case DateStart::ClickAfterText:
                // Twelve pixels further than the end of the text, on the empty part of the field.
                QTest::mouseClick(text, Qt::LeftButton, {}, at(10) + QPoint(12, 0));
                break;
            case DateStart::SelectAll:
                f->editor()->setFocus();
                QTest::keyClick(f->editor(), Qt::Key_A, Qt::ControlModifier);
                break;
        }
        // Eight digits without separators; the field has to move from year to month to day by
        // itself.
        QTest::keyClicks(f->editor(), QStringLiteral("20240315"));
        QCOMPARE(DateField::toQDate(f->value()), QDate(2024, 3, 15));
    }

    // Enter in the password or the producer number starts the download, as "Pobieranie danych".
    void enterInALoginFieldStartsTheDownload_data() {
        QTest::addColumn<QString>("field");
        QTest::newRow("password") << "edPassword";
        QTest::newRow("producer number") << "edNumerProducenta";
    }
    void enterInALoginFieldStartsTheDownload() {
        QFETCH(QString, field);
        auto w = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        fillLogin(*w);
        // qPrintable gives a pointer that lives only until the end of this statement, which is as
        // long as part() needs it.
        auto* edit = part<QLineEdit>(*w, qPrintable(field));
        edit->setFocus();
        // The download runs within this key press, so its results can be checked on the next
        // lines.
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
        QVERIFY(w.tables().mdRZ00().recordCount() > 0);
        // The tables carry the producer typed, which proves that the key started a download with
        // the fields' values.
        QCOMPARE(w.tables().downloadedProducer(), std::string("012345678"));
    }

    // The main commands have keys, each shown in its command's tooltip, none taken twice in the
    // window; they work from another tab than the buttons' own too.
    void commandKeysAreShownInTooltips() {
        auto w = makeWindow();
        // Buttons and toolbar actions are mixed here, each with the key its tooltip has to end
        // with.
        const std::pair<const char*, const char*> commands[] = {{"cxButton1", "F5"},
                                                                {"cxButton6", "Ctrl+L"},
                                                                {"cxButton3", "Ctrl+M"},
                                                                {"cxButton4", "Ctrl+E"},
                                                                {"cxButton7", "Ctrl+Shift+E"},
                                                                {"cxButton5", "Ctrl+P"},
                                                                {"dxBarButton3", "Ctrl+R"},
                                                                {"dxBarButton2", "Ctrl+G"},
                                                                {"dxBarButton4", "Ctrl+Shift+R"},
                                                                {"dxBarButton5", "Ctrl+Shift+G"},
                                                                {"dxBarButton7", "F1"}};
        for (const auto& [name, key] : commands) {
            // Looked up as a plain QObject and read through properties, because a button and an
            // action share no nearer base with a tooltip.
            QObject* command = w->findChild<QObject*>(QLatin1String(name));
            QVERIFY2(command, name);
            const QString tip = command->property("toolTip").toString();
            QVERIFY2(tip.endsWith(QStringLiteral(" (%1)").arg(QLatin1String(key))),
                     qPrintable(QLatin1String(name) + QStringLiteral(": ") + tip));
            // The tooltip starts with the command's caption, so the key is added to the text and
            // does not replace it.
            QVERIFY2(tip.startsWith(command->property("text").toString()), qPrintable(tip));
        }
        QStringList keys;
        for (QAction* a : w->findChildren<QAction*>())
            for (const QKeySequence& k : a->shortcuts()) {
                // Two actions with the same key would make it ambiguous, and Qt would then trigger
                // neither of them.
                QVERIFY2(!keys.contains(k.toString()), qPrintable(k.toString()));
                keys << k.toString();
            }
        // Proves that the loop saw the window's actions; with none found it would pass without
        // checking anything.
        QVERIFY(keys.contains(QStringLiteral("F5")) && keys.contains(QStringLiteral("Ctrl+E")));
    }
    void commandKeysRunTheirCommands_data() {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("shown");
        // With data loaded F5 has to ask before it replaces them; the case answers No, so the
        // question is all that shows.
        QTest::newRow("F5") << QKeySequence(Qt::Key_F5)
                            << "Pytanie: Są wczytane dane. Będą one usunięte. Czy kontynuować?";
        QTest::newRow("Ctrl+E") << QKeySequence(Qt::CTRL | Qt::Key_E) << "Informacja: Zapisano do: ";
        QTest::newRow("Ctrl+Shift+E")
            << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E) << "Informacja: Zapisano do: ";
    }
    void commandKeysRunTheirCommands() {
        QFETCH(QKeySequence, key);
        QFETCH(QString, shown);
        auto w = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        fillLogin(*w);
        // The keys need data: the exports have something to write and F5 has something to ask
        // about.
        w->cxButton1Click();
        QVERIFY(w.tables().mdRZ00().recordCount() > 0);
        m_messages.clear();
        // Declines what F5 asks, so the download does not start again.
        m_answer = false;
        // The raw answers' tab: the buttons under "Ogółem" are hidden.
        part<QTabWidget>(*w, "cxPageControl1")->setCurrentWidget(part<QWidget>(*w, "cxTabSheet1"));
        auto* loaded = part<QPlainTextEdit>(*w, "mLoaded");
        // A text field has the focus and could take key presses for itself, so the shortcuts have
        // to win over it.
        loaded->setFocus();
        QVERIFY(!part<QPushButton>(*w, "cxButton4")->isVisible());
        QTest::keySequence(loaded, key);
        // Messages stand before questions, so for the XLS export the first entry is the path
        // written and not the question about opening it.
        const QStringList seen = m_messages + m_questions;
        // The XLS export asks after its message whether to open the file (answered No).
        QVERIFY2(!seen.isEmpty() && seen.size() <= 2, qPrintable(seen.join(u'\n')));
        QVERIFY2(seen[0].startsWith(shown), qPrintable(seen[0]));
        // Declined: the data stay.
        QVERIFY(w.tables().mdRZ00().recordCount() > 0);
    }

    // The window fits a 1024 pixels wide screen: the row of dates, switches and buttons wraps
    // rather than setting the window's width, and none of its controls overlaps another.
    void fitsANarrowScreen() {
        auto w = makeWindow();
        // The minimum has to fit first; a wider one would keep the resize below from reaching 1000
        // pixels.
        QVERIFY(w->minimumSizeHint().width() <= 1024);
        w->setWindowState(Qt::WindowNoState);
        w->resize(1000, 700);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTRY_COMPARE(w->width(), 1000);
        auto* group = part<QGroupBox>(*w, "lcDobrostan");
        QVERIFY(group->width() <= 1000);
        QList<QRect> taken;
        for (const char* name : {"edStanDanychNaDzien", "edDizevirezNaDzien", "edDobrKrowMamek",
                                 "edDobrOpasow", "edDobrKrow", "cxButton1", "cxButton2"}) {
            auto* control = part<QWidget>(*w, name);
            QVERIFY2(control->isVisible(), name);
            // The controls may have different parents, so each rectangle is moved into the group's
            // coordinates before comparing.
            const QRect r(control->mapTo(group, QPoint(0, 0)), control->size());
            QVERIFY2(group->rect().contains(r), name);
            // Each control is compared with those before it, which covers every pair once.
            for (const QRect& other : taken) QVERIFY2(!other.intersects(r), name);
            taken << r;
        }
    }

    void downloadFillsTheTabsAndLogs() {
        auto w = makeWindow();
        fillLogin(*w);
        // Switches on one of the welfare options, so the download also runs with an option set.
        part<QCheckBox>(*w, "edDobrOpasow")->setChecked(true);
        w->cxButton1Click();
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
        core::ResultTables& t = w.tables();
        QVERIFY(t.mdRZ00().recordCount() > 0);
        QVERIFY(w->slotTabShown(0));
        // Herds fill the slots from 1 without gaps, so this count is also the last slot used.
        const int slots = t.slotsInUse();
        QVERIFY(slots >= 1);
        for (int slot = 1; slot <= slots; ++slot) {
            QVERIFY(w->slotTabShown(slot));
            QCOMPARE(part<QTabWidget>(*w, "cxPageControl1")->tabText(slot),
                     QString::fromStdString(t.slot(slot).kod));
            // The same rule as for the total below, for each herd by itself: the group sizes add
            // up to the animals.
            QCOMPARE(sumOf(t.mdGT(slot), "Ilosc"), t.mdRZ(slot).recordCount());
        }
        // The first unused slot stays hidden, so no empty herd tab is shown.
        QVERIFY(!w->slotTabShown(slots + 1));
        QCOMPARE(sumOf(t.mdGT00(), "Ilosc"), t.mdRZ00().recordCount());
        // The total tab on its group page; the grids follow the tables again.
        QCOMPARE(part<QTabWidget>(*w, "cxPageControl1")->currentIndex(), 0);
        // ... read from its first row.
        QCOMPARE(part<DataGrid>(*w, "gridGT00")->view()->verticalScrollBar()->value(), 0);
        QCOMPARE(w->readOutGrid(0)->proxy()->rowCount(), t.mdRZ00().recordCount());
        // The footer of column 2 counts the animals and has to agree with the table.
        QCOMPARE(w->readOutGrid(0)->footerText(2), QString::number(t.mdRZ00().recordCount()));
        // The sample has an inactive herd: its line is in the shown error log.
        QVERIFY(part<QGroupBox>(*w, "lcErrors")->isVisible());
        QVERIFY(part<QPlainTextEdit>(*w, "mErrors")
                    ->toPlainText()
                    .contains(QStringLiteral("Nie aktywne stado: ")));
        // The log is as high as its lines, up to four, not a fixed box.
        auto* memo = qobject_cast<ErrorMemo*>(part<QPlainTextEdit>(*w, "mErrors"));
        // part() finds the log as a plain text field; this proves that it is the class with the
        // growing height.
        QVERIFY(memo);
        QVERIFY(memo->height() <= memo->sizeHint().height());
        QVERIFY(!part<QPlainTextEdit>(*w, "mLoaded")->toPlainText().isEmpty());
        QVERIFY(part<QLabel>(*w, "sbSpacer")->isVisible());
        // The commands are back and the button to stop is gone, so the window knows that the run
        // has ended.
        QVERIFY(part<QPushButton>(*w, "cxButton1")->isEnabled() &&
                !part<QToolButton>(*w, "btPrzerwij")->isVisible());

        // Ticking "Z" marks the row; the table takes the tick.
        MemTableModel* model = w->readOutGrid(0)->model();
        // Set through the model as a click in the grid would do it; the last line then reads the
        // tick from the table.
        QVERIFY(model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(model->index(0, 2).data(Qt::FontRole).value<QFont>().bold());
        QCOMPARE(std::get<bool>(t.mdRZ00().cell(0, t.mdRZ00().requireField("ZAZNACZONE"))), true);
    }

    // The status bar while a download runs, seen whenever the window processes its events: the
    // herd panel appears once the login is taken, the herd bar counts the herd's animals, and the
    // bar is idle again at the end.
    void statusBarFollowsTheDownload() {
        auto w = makeWindow();
        fillLogin(*w);
        // What the status bar showed beside one status text.
        struct Seen {
            bool herdPanel = false;
            QString herd;
            int overall = 0, overallMax = 0, herdMax = 0;
        };
        // The key is the status text, and a later sample replaces an earlier one with the same
        // text.
        QMap<QString, Seen> seen;
        // The dispatcher sends awake each time it comes back from waiting, so this samples the bar
        // in the middle of the download without changing the window.
        QMetaObject::Connection sampling =
            connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, w.get(), [&] {
                auto* overall = part<QWidget>(*w, "sbOverall")->findChild<QProgressBar*>();
                const QString status = part<QLabel>(*w, "sbStatus")->text();
                // Between steps and when idle there is no text to file the sample under.
                if (!part<QLabel>(*w, "sbStatus")->isVisible() || status.isEmpty()) return;
                // The last look while the text shows: a step taken after it was set counts.
                seen.insert(status,
                            {part<QLabel>(*w, "sbHerd")->isVisible(), part<QLabel>(*w, "sbHerd")->text(),
                             overall->value(), overall->maximum(), herdBar(*w)->maximum()});
            });
        w->cxButton1Click();
        // Sampling stops before the checks, so the map does not change while they hold a reference
        // into it.
        disconnect(sampling);
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));

        QVERIFY(seen.contains(QStringLiteral("Autoryzacja")) &&
                seen.contains(QStringLiteral("Pobieranie listy stad")));
        // Signing in belongs to no herd, so the herd panel is still hidden.
        QVERIFY(!seen[QStringLiteral("Autoryzacja")].herdPanel);
        QCOMPARE(seen[QStringLiteral("Autoryzacja")].overall, 1);
        QCOMPARE(seen[QStringLiteral("Autoryzacja")].overallMax, 2);
        QVERIFY(seen[QStringLiteral("Pobieranie listy stad")].herdPanel);
        QCOMPARE(seen[QStringLiteral("Pobieranie listy stad")].overall, 1);
        const core::MemTable& first = w.tables().mdRZ(1);
        const QString firstHerd = QString::fromStdString(w.tables().slot(1).kod);
        // The first row of the first herd gives the animal whose status line is looked up.
        const QString animal = QString::fromStdString(
            core::MemTable::toText(first.cell(0, first.requireField("NumerIdentyfikacyjny"))));
        // A text that was never shown gives an empty entry here, and the comparison of the herd
        // then fails.
        const Seen& reading = seen[QStringLiteral("Rozczytywanie danych: ") + animal];
        QCOMPARE(reading.herd, QStringLiteral("Stado: ") + firstHerd);
        QCOMPARE(reading.herdMax, first.recordCount());
        // The herd list and the first herd.
        QCOMPARE(reading.overall, 2);
        QVERIFY(part<QLabel>(*w, "sbSpacer")->isVisible() && !part<QLabel>(*w, "sbHerd")->isVisible() &&
                !part<QWidget>(*w, "sbOverall")->isVisible());
    }

    // A herd tab gets its grids when a download first shows it, and they follow the tables
    // like those built before; a later download with fewer herds hides the tabs it does not use
    // and leaves their tables empty.
    void herdTabsFollowTheHerdsOfEachDownload() {
        test::RegistryData data;
        // Herds of 2, 1 and 3 animals: different counts show up a grid that is bound to the wrong
        // herd's table.
        data.herd("001", {{"PL001", "2020-01-01"}, {"PL002", "2021-05-01", "XY"}})
            .herd("002", {{"PL003", "2019-02-01"}})
            .herd("003", {{"PL004", "2022-03-01"}, {"PL005", "2018-07-01"}, {"PL006", "2023-01-01"}});
        // A second producer of the same account, with one herd.
        const std::string other = "987654321";
        const std::string otherHerd = other + "-007";
        nlohmann::json& doc = data.doc();
        // The same login may read both producers, so the second download changes only the producer
        // number.
        doc["accounts"][0]["producers"].push_back(other);
        doc["producers"][other] = {
            {"herdListMessage", nullptr},
            {"dzialalnosc",
             nlohmann::json::array({{{"numerProducenta", other},
                                     {"numerDzialalnosci", otherHerd},
                                     {"stanDzialalnosci", {{"kod", "SDZA"}, {"opis", "stan"}}}}})},
            {"animals",
             {{otherHerd, nlohmann::json::array({test::animalJson({"PL009", "2020-06-01"}, otherHerd)})}}},
            {"details", nlohmann::json::object()}};
        // Started here and not by makeWindow, which would load the bundled sample.
        m_standin = std::make_unique<test::StandinProcess>(nlohmann::ordered_json(doc));
        m_standin->writeIni(ProgramIni());
        auto w = openWindow();
        w->show();
        core::ResultTables& t = w.tables();
        auto download = [&](const std::string& producer) {
            // Filled before each download, so the two runs differ in nothing but the producer.
            part<QLineEdit>(*w, "edUser")->setText(QString::fromStdString(test::Login));
            part<QLineEdit>(*w, "edPassword")->setText(QString::fromStdString(test::Password));
            part<QLineEdit>(*w, "edNumerProducenta")->setText(QString::fromStdString(producer));
            w->cxButton1Click();
            QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
        };
        // What a shown herd tab holds: its caption, grids showing every row of its tables, the
        // read-out grid usable, the inner tabs in the window's look.
        auto shownAs = [&](int slot, const QString& caption) {
            QVERIFY(w->slotTabShown(slot));
            QCOMPARE(part<QTabWidget>(*w, "cxPageControl1")->tabText(slot), caption);
            DataGrid* grid = w->readOutGrid(slot);
            QVERIFY(grid);
            QCOMPARE(grid->proxy()->rowCount(), t.mdRZ(slot).recordCount());
            QCOMPARE(grid->footerText(0), QString::number(t.mdRZ(slot).recordCount()));
            QVERIFY(grid->view()->isEnabled());
            // Object names carry two digits, so slot 3 has "gridGT03" and "pcStado03".
            const QString two = QStringLiteral("%1").arg(slot, 2, 10, QLatin1Char('0'));
            auto* groups = w->findChild<DataGrid*>(QStringLiteral("gridGT") + two);
            QVERIFY(groups);
            QCOMPARE(groups->proxy()->rowCount(), t.mdGT(slot).recordCount());
            // Grids built late have to get the same look as the ones made with the window.
            QCOMPARE(w->findChild<QTabWidget*>(QStringLiteral("pcStado") + two)->tabShape(),
                     QTabWidget::Triangular);
        };

        // Herd grids are built on first use, so before a download there is none to ask for.
        QVERIFY(!w->readOutGrid(1));
        download(test::Producer);
        const QStringList captions{QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003")};
        const int rows[] = {2, 1, 3};
        for (int slot = 1; slot <= 3; ++slot) {
            QCOMPARE(t.mdRZ(slot).recordCount(), rows[slot - 1]);
            shownAs(slot, captions[slot - 1]);
        }
        QVERIFY(!w->slotTabShown(4));
        // Three herds build three sets of grids; the fourth slot still has none.
        QVERIFY(!w->readOutGrid(4));
        // The keyboard reaches the herd grids in the order of their tabs, before the raw answers.
        QList<QWidget*> order;
        // The focus chain is a ring, so the walk starts behind the window and ends when it comes
        // back to it.
        for (QWidget* f = w->nextInFocusChain(); f != w.get(); f = f->nextInFocusChain())
            if (f->focusPolicy() & Qt::TabFocus) order << f;
        QVERIFY(order.indexOf(w->readOutGrid(0)->view()) < order.indexOf(w->readOutGrid(1)->view()));
        QVERIFY(order.indexOf(w->readOutGrid(1)->view()) < order.indexOf(w->readOutGrid(2)->view()));
        QVERIFY(order.indexOf(w->readOutGrid(3)->view()) < order.indexOf(part<QWidget>(*w, "mLoaded")));

        // Data are loaded, so this download asks first, and the default answer Yes lets it replace
        // them.
        download(other);
        QCOMPARE(
            m_questions,
            QStringList{QStringLiteral("Pytanie: Są wczytane dane. Będą one usunięte. Czy kontynuować?")});
        QCOMPARE(t.mdRZ(1).recordCount(), 1);
        // Slot 1 is used again for another herd, so its caption and its rows both have to change.
        shownAs(1, QStringLiteral("007"));
        for (int slot = 2; slot <= 3; ++slot) {
            QVERIFY(!w->slotTabShown(slot));
            QCOMPARE(t.mdRZ(slot).recordCount(), 0);
            // The grids of the unused slots stay in place, and they follow their emptied tables.
            QCOMPARE(w->readOutGrid(slot)->proxy()->rowCount(), 0);
        }
        QCOMPARE(t.mdRZ00().recordCount(), 1);
    }

    void errorLogIsAsHighAsItsLinesUpToFour() {
        ErrorMemo memo;
        // Taller than four lines, so the hint cannot simply be the current height.
        memo.resize(600, 200);
        memo.appendPlainText(QStringLiteral("Nie aktywne stado: 012345678-002"));
        const int line = memo.fontMetrics().lineSpacing();
        const int one = memo.sizeHint().height();
        // One line of text may need less than two lines and 16 pixels for the frame and margins.
        QVERIFY2(one < 2 * line + 16, qPrintable(QString::number(one)));
        memo.appendPlainText(QStringLiteral("druga"));
        memo.appendPlainText(QStringLiteral("trzecia"));
        // Two more lines add exactly twice the line height, so the frame is counted once.
        QCOMPARE(memo.sizeHint().height(), one + 2 * line);
        for (int i = 0; i < 10; ++i) memo.appendPlainText(QStringLiteral("dalsza"));
        // Thirteen lines are in the memo now, but the height stops at MaxLines of them.
        QCOMPARE(memo.sizeHint().height(), one + (ErrorMemo::MaxLines - 1) * line);
    }

    // A herd whose animal list fails is named in "Błąd", as the command line's errors[] names it.
    void aHerdThatCouldNotBeReadIsListedInTheErrorGroup() {
        std::ifstream in(test::sampleDataFile());
        auto data = nlohmann::ordered_json::parse(in);
        // With a count of 1 only the first request for an animal list fails, so one herd is lost
        // and the others are read.
        data["faults"].push_back({{"method", "GET"},
                                  {"path", test::AnimalsPath},
                                  {"count", 1},
                                  {"status", 500},
                                  {"body", "awaria"}});
        m_standin = std::make_unique<test::StandinProcess>(data);
        m_standin->writeIni(ProgramIni());
        auto w = openWindow();
        w->show();
        fillLogin(*w);
        w->cxButton1Click();
        // The server's body is quoted after a tab, so the whole message is compared.
        QCOMPARE(m_messages, QStringList{QStringLiteral("Błąd...: Serwer zgłosił błąd: \tawaria")});
        QVERIFY(part<QGroupBox>(*w, "lcErrors")->isVisible());
        QVERIFY2(part<QPlainTextEdit>(*w, "mErrors")
                     ->toPlainText()
                     .contains(QStringLiteral("Nie wczytano stada: ")),
                 qPrintable(part<QPlainTextEdit>(*w, "mErrors")->toPlainText()));
        // One failed herd does not end the download: the total still holds the animals of the
        // rest.
        QVERIFY(w.tables().mdRZ00().recordCount() > 0);
    }

    // A registry that fails every herd's animal list: one box for the download, and the error
    // group names every herd that was not read.
    void aRegistryFailingEveryHerdShowsOneBox() {
        std::ifstream in(test::sampleDataFile());
        auto data = nlohmann::ordered_json::parse(in);
        // Without a count the fault stays on, so each herd's list fails.
        data["faults"].push_back({{"method", "GET"},
                                  {"path", "/api/indywidualne/zwierze/api/prod/zwierzetaIndywidualne"},
                                  {"status", 500},
                                  {"body", ""}});
        m_standin = std::make_unique<test::StandinProcess>(data);
        m_standin->writeIni(ProgramIni());
        auto w = openWindow();
        w->show();
        fillLogin(*w);
        w->cxButton1Click();
        // The sample has more than one herd, so a box for each failure would give more than one
        // message.
        QVERIFY2(m_messages.size() == 1, qPrintable(m_messages.join(u'\n')));
        const QString log = part<QPlainTextEdit>(*w, "mErrors")->toPlainText();
        // What the single box leaves out has to be in the log, herd by herd.
        for (const char* herd : {"Nie wczytano stada: 001", "Nie wczytano stada: 002"})
            QVERIFY2(log.contains(QLatin1String(herd)), qPrintable(log));
        QVERIFY(part<QPushButton>(*w, "cxButton1")->isEnabled());
    }

    void filteredCsvExportTakesWhatTheTotalGridShows() {
        auto w = makeWindow();
        fillLogin(*w);
        w->cxButton1Click();
        DataGrid* grid = w->readOutGrid(0);
        // Column 1 is the herd, so only the animals of herd 002 stay visible.
        grid->proxy()->setColumnFilter(1, {QStringLiteral("002")});
        // A second change of order on top of the filter, so rows written in the table's order
        // would not pass.
        grid->view()->sortByColumn(5, Qt::DescendingOrder);
        // Record numbers of the table, in the order in which the grid shows them.
        const std::vector<int> shown = grid->visibleRows();
        // The filter has to leave some rows and hide others, or the export would prove nothing.
        QVERIFY(!shown.empty() && static_cast<int>(shown.size()) < w.tables().mdRZ00().recordCount());
        m_messages.clear();
        // init does not empty this list, so it is cleared here for value(0) to belong to this
        // export.
        m_folderOffered.clear();
        w->cxButton7Click();
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages[0].startsWith(QStringLiteral("Informacja: Zapisano do: ")));
        QVERIFY(m_folderOffered.value(0));
        // The path is whatever follows the fixed start of the message.
        QFile csv(m_messages[0].mid(QStringLiteral("Informacja: Zapisano do: ").size()));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        // Header, one line per shown row in the grid's order, and the empty rest after the last CR LF.
        QCOMPARE(lines.size(), static_cast<qsizetype>(shown.size()) + 2);
        const core::MemTable& t = w.tables().mdRZ00();
        const int number = t.requireField("NumerIdentyfikacyjny");
        for (size_t i = 0; i < shown.size(); ++i)
            QVERIFY(lines[static_cast<qsizetype>(i) + 1].contains(
                std::get<std::string>(t.cell(shown[i], number)).c_str()));
    }

    // Another producer in the fields (picked from the list, not yet downloaded) does not rename
    // the downloaded one's export; the status bar says whose the data are.
    void exportNamesTheDownloadedProducerNotTheFields() {
        auto w = makeWindow();
        fillLogin(*w);
        w->cxButton1Click();
        QVERIFY(w.tables().mdRZ00().recordCount() > 0);
        // Only the field changes; the tables still hold the animals of 012345678.
        part<QLineEdit>(*w, "edNumerProducenta")->setText(QStringLiteral("999999999"));
        QCOMPARE(part<QLabel>(*w, "sbStatus")->text(), QStringLiteral("Dane dotyczą producenta 012345678"));
        m_messages.clear();
        w->cxButton7Click();
        QCOMPARE(m_messages.size(), 1);
        const QString path = m_messages[0].mid(QStringLiteral("Informacja: Zapisano do: ").size());
        // The file name has to follow the data, or a later reader would take them for the other
        // producer's.
        QVERIFY2(path.contains(QStringLiteral("012345678")) && !path.contains(QStringLiteral("999999999")),
                 qPrintable(path));
        QFile csv(path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        // The content is searched as well as the name, for both numbers.
        QVERIFY(bytes.contains("012345678") && !bytes.contains("999999999"));
    }

    // Without data the toolbar's prints say so at once, before any herd choice.
    void printsWithoutDataSaySoBeforeTheHerdChoice_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("Wydruk rozczytanych zwierząt") << "dxBarButton4";
        QTest::newRow("Wydruk grup technologicznych") << "dxBarButton5";
    }
    void printsWithoutDataSaySoBeforeTheHerdChoice() {
        QFETCH(QString, action);
        auto w = makeWindow();
        // With the templates in place, the only thing left to complain about is the missing data.
        report::installTemplates();
        QStringList dialogs;
        QTimer poll;
        connect(&poll, &QTimer::timeout, w.get(), [&] {
            // The main window is itself a dialog and may be the active modal one, so it is left
            // out.
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()); d && d != w.get()) {
                dialogs << d->windowTitle();
                // Dismisses a dialog that should not be there, so the case fails on the recorded
                // title and does not hang.
                d->reject();
            }
        });
        poll.start(20);
        part<QAction>(*w, qPrintable(action))->trigger();
        QCOMPARE(dialogs, QStringList{});
        QCOMPARE(m_messages, QStringList{QStringLiteral("Informacja: Brak danych do wydruku")});
    }

    void filteredPrintWithoutItsTemplateSaysWhichFile() {
        auto w = makeWindow();
        // Installed by an earlier case; the name is UTF-8, whatever the system code page.
        QVERIFY(!fs::exists(kv::pathFromUtf8(Path_SZABLONY + "Rozczytane zwierzęta z filtrem.fr3")) ||
                fs::remove(kv::pathFromUtf8(Path_SZABLONY + "Rozczytane zwierzęta z filtrem.fr3")));
        w->cxButton5Click();
        // The texts are compared letter for letter, so "Bład" has to stand here just as the
        // program writes it.
        QCOMPARE(m_messages,
                 QStringList{QString::fromStdString("Bład...: Nie znaleziono szablonu: \"" + Path_SZABLONY +
                                                    "Rozczytane zwierzęta z filtrem.fr3\"")});
        // The failed print has to leave the commands usable.
        QVERIFY(part<QPushButton>(*w, "cxButton1")->isEnabled());
    }

    // A damaged template is a file error in the error box, not the crash dialog, and no print.
    void damagedTemplateSaysWhichFileAndWhy() {
        auto w = makeWindow();
        fillLogin(*w);
        w->cxButton1Click();
        const std::string file = Path_SZABLONY + "Rozczytane zwierzęta z filtrem.fr3";
        const fs::path path = kv::pathFromUtf8(file);
        std::string original;
        // The template may be absent, since the case before removes it; original then stays empty.
        if (std::ifstream in(path, std::ios::binary); in)
            original.assign(std::istreambuf_iterator<char>(in), {});
        // The text breaks off inside a tag, so no XML reader can accept it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "<?xml version=\"1.0\"?>\n<report><pa";
        m_messages.clear();
        w->cxButton5Click();
        // Restored before the checks, because a failing check leaves the function and later cases
        // would meet the damaged file.
        if (original.empty())
            fs::remove(path);
        else
            std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
        QCOMPARE(m_messages.size(), 1);
        // The message goes on with a line number and the reason; only the fixed part up to them is
        // compared.
        const QString prefix =
            QString::fromStdString("Bład...: Nie można wczytać szablonu wydruku " + file + ": wiersz ");
        QVERIFY2(m_messages[0].startsWith(prefix), qPrintable(m_messages[0]));
        QVERIFY(part<QPushButton>(*w, "cxButton1")->isEnabled());
    }

    void usageChangeCountsOnlyMarksTheFilterShows() {
        auto w = makeWindow();
        fillLogin(*w);
        w->cxButton1Click();
        core::MemTable& t = w.tables().mdRZ00();
        const int herd = t.requireField("STADO");
        // The herd of the one ticked animal, which the filter below is going to hide.
        const std::string markedHerd = std::get<std::string>(t.cell(0, herd));
        t.updateCell(0, t.requireField("ZAZNACZONE"), true);
        QStringList others;
        // Column 1 offers the herds as filter values; all but the ticked animal's are kept.
        for (const QString& v : w->readOutGrid(0)->proxy()->columnValues(1))
            if (v.toStdString() != markedHerd) others << v;
        QVERIFY(!others.isEmpty());
        // The tick stays in the table, but its row is no longer shown.
        w->readOutGrid(0)->proxy()->setColumnFilter(1, others);
        m_messages.clear();
        w->cxButton3Click();
        // With the only tick hidden nothing counts as chosen, so no animal out of the user's sight
        // is changed.
        QCOMPARE(m_messages, QStringList{QStringLiteral("Błąd...: Nie wybrano pozycji do zmiany")});
        QVERIFY(part<QLabel>(*w, "sbSpacer")->isVisible() && part<QPushButton>(*w, "cxButton3")->isEnabled());
    }

    // "Przerwij" during the submissions of a usage change ends the run with a line in the error
    // log, not with an error report; the window is usable again.
    void usageChangeCancelledIsLoggedNotReported() {
        auto w = makeWindow();
        fillLogin(*w);
        w->cxButton1Click();
        core::MemTable& t = w.tables().mdRZ00();
        const int z = t.requireField("ZAZNACZONE");
        for (int r = 0; r < 3; ++r) t.updateCell(r, z, true);
        m_messages.clear();
        // Both flags are checked at the end, so the case cannot pass when the dialog or the
        // question never came.
        bool chose = false;
        bool pressed = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, w.get(), [&] {
            if (auto* dialog = qobject_cast<TfGET_TUKU*>(QApplication::activeModalWidget());
                dialog && !chose) {
                // Set before the dialog is accepted, so a later tick does not answer it again.
                chose = true;
                dialog->rbKierunki[0]->setChecked(true);
                dialog->btnAccept->click();
            }
        });
        // "Przerwij" while the question before sending is open: the run stops in its sign-in,
        // before any document goes out, however slow the machine (a cancel after that is an
        // unknown outcome, told in a box).
        m_whenAsked = [&] {
            auto* stop = part<QToolButton>(*w, "btPrzerwij");
            // Presses once, and only for a question asked while the button to stop is on show.
            if (pressed || !stop->isVisible()) return;
            pressed = true;
            // A mouse click and not a direct call, so the button has to be reachable while the
            // question is open.
            QTest::mouseClick(stop, Qt::LeftButton);
        };
        poll.start(20);
        w->cxButton3Click();
        poll.stop();
        QVERIFY(chose && pressed);
        QVERIFY2(part<QPlainTextEdit>(*w, "mErrors")
                     ->toPlainText()
                     .contains(QStringLiteral("Przerwano przez użytkownika")),
                 qPrintable(part<QPlainTextEdit>(*w, "mErrors")->toPlainText()));
        QVERIFY(part<QGroupBox>(*w, "lcErrors")->isVisible());
        // The stop came from the user, so the log line is enough and no box may open.
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
        QVERIFY(!w->commandRunning() && part<QPushButton>(*w, "cxButton3")->isEnabled() &&
                part<QLabel>(*w, "sbSpacer")->isVisible());
    }

    void secondDownloadDeclinedKeepsEverything() {
        auto w = makeWindow();
        fillLogin(*w);
        w->cxButton1Click();
        // Rows and log are kept from the first download to compare after the refusal.
        const int rows = w.tables().mdRZ00().recordCount();
        const QString errors = part<QPlainTextEdit>(*w, "mErrors")->toPlainText();
        m_answer = false;
        w->cxButton1Click();
        QCOMPARE(
            m_questions,
            QStringList{QStringLiteral("Pytanie: Są wczytane dane. Będą one usunięte. Czy kontynuować?")});
        QCOMPARE(w.tables().mdRZ00().recordCount(), rows);
        // The log is part of the old state too, so nothing may be cleared before the question is
        // answered.
        QCOMPARE(part<QPlainTextEdit>(*w, "mErrors")->toPlainText(), errors);
        QVERIFY(w->slotTabShown(0));
    }

    void przerwijStopsTheRunningCallAndRestoresTheWindow() {
        test::StandinOptions slow;
        // Each answer is held back by 150 ms, which stretches the download beyond the next tick of
        // the one-second clock.
        slow.latencyMs = 150;
        auto w = makeWindow(slow);
        fillLogin(*w);
        bool sawDisabled = false;
        // While the download runs every other command is disabled and the clock still ticks:
        // the date turns with the first animal read, and the next tick of the window's clock
        // (more than a second of the stand-in's latency is still ahead) presses "Przerwij".
        QDate today(2027, 3, 1);
        w->setClock([&today] { return today; });
        bool turned = false;
        bool pressed = false;
        connect(herdBar(*w), &QProgressBar::valueChanged, w.get(), [&](int animals) {
            // Waits for the first animal and acts once; the bar's reset to 0 is passed over.
            if (animals < 1 || turned) return;
            turned = true;
            // The window reads this date by reference and shows it only at its next tick.
            today = QDate(2027, 3, 2);
        });
        QStringList enabled;
        QString dateDuringTheCall;
        auto* clock = w->findChild<QTimer*>(QStringLiteral("Timer1"));
        QVERIFY(clock);
        // Connected after the window's own handler, so the date panel has been set.
        connect(clock, &QTimer::timeout, w.get(), [&] {
            // Ticks before the first animal are ignored, and after the press there is nothing left
            // to do.
            if (!turned || pressed) return;
            pressed = true;
            // Buttons, the toolbar, text fields and a check box are looked at together, so the
            // list uses their common base.
            for (QWidget* c : std::initializer_list<QWidget*>{
                     part<QPushButton>(*w, "cxButton1"), part<QPushButton>(*w, "cxButton2"),
                     part<QPushButton>(*w, "cxButton3"), part<QPushButton>(*w, "cxButton4"),
                     part<QPushButton>(*w, "cxButton5"), part<QToolButton>(*w, "cxButton6"),
                     part<QPushButton>(*w, "cxButton7"), part<QToolBar>(*w, "dxBarManager1Bar1"),
                     part<QLineEdit>(*w, "edUser"), part<QLineEdit>(*w, "edNumerProducenta"),
                     part<QCheckBox>(*w, "edDobrKrow")})
                if (c->isEnabled()) enabled << c->objectName();
            // Taken at the moment before the press: the button is usable and a command is running.
            sawDisabled = part<QToolButton>(*w, "btPrzerwij")->isVisible() &&
                          part<QToolButton>(*w, "btPrzerwij")->isEnabled() && w->commandRunning();
            dateDuringTheCall = part<QLabel>(*w, "sbDate")->text();
            QTest::mouseClick(part<QToolButton>(*w, "btPrzerwij"), Qt::LeftButton);
        });
        w->cxButton1Click();
        // Shows that the press really happened during the download, without which the checks below
        // would mean little.
        QVERIFY(turned && pressed);
        QVERIFY(sawDisabled);
        // A name left in this list is a control the user could have used during the download.
        QCOMPARE(enabled, QStringList{});
        QCOMPARE(dateDuringTheCall, QStringLiteral("2027-03-02"));
        QVERIFY(part<QPlainTextEdit>(*w, "mErrors")
                    ->toPlainText()
                    .contains(QStringLiteral("Przerwano przez użytkownika")));
        QVERIFY(part<QGroupBox>(*w, "lcErrors")->isVisible());
        QVERIFY(m_messages.isEmpty());
        QVERIFY(part<QPushButton>(*w, "cxButton1")->isEnabled() &&
                part<QPushButton>(*w, "cxButton2")->isEnabled() &&
                !part<QToolButton>(*w, "btPrzerwij")->isVisible());
        QVERIFY(!w->commandRunning());
        // What was read stays consistent: every read-out row is counted once.
        core::ResultTables& t = w.tables();
        // A download that was stopped has to pass the same sum as a complete one.
        QCOMPARE(sumOf(t.mdGT00(), "Ilosc"), t.mdRZ00().recordCount());
        QVERIFY(part<QLabel>(*w, "sbSpacer")->isVisible());
    }
};

// Makes the QApplication that the widgets need and runs the slots in their declared order; the
// .moc include belongs to the Q_OBJECT class defined above it.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
