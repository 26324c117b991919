#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/core/ResultTables.h"
#include "app/gui/DataGrid.h"
#include "app/gui/DateField.h"
#include "app/gui/TfDizevirezMain.h"
#include "app/gui/tests/MainWindowFixture.h"
#include "dialogs/core/KntrhList.h"
#include "dialogs/gui/TfGET_KNTRH_LIST.h"
#include "framework/core/AppPaths.h"
#include "framework/gui/FwLook.h"
#include "framework/gui/WindowUserInterface.h"
#include "standin/testsupport/StandinProcess.h"

using namespace kv;
using namespace kv::gui;
using kv::test::OpenWindow;
using kv::test::openWindow;
using kv::test::part;
using kv::test::useTestFolders;
namespace fs = std::filesystem;

// The producer list's declared maxima in the main window, and its "Pobierz wszystkich".
class DeclaredMaximaWindowTest final : public QObject {
    Q_OBJECT

    fs::path m_root;
    // Started once in initTestCase() and shared by the tests, which all talk to the same running
    // process.
    std::unique_ptr<test::StandinProcess> m_standin;
    // Titles and texts of the message boxes the hook has answered since init() last cleared them.
    QStringList m_messages;

    // Opens the producer list from the main window and lets `inList` act on it.
    static void withList(TfDizevirezMain& w, const std::function<void(dialogs::TfGET_KNTRH_LIST&)>& inList) {
        // The button handler blocks while the modal list is open, so the list can be reached only
        // from an event that its loop delivers. A timer looks every 20 ms until the list is the
        // active modal widget. The action passed in must close the list, or the handler never
        // returns.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &w, [&] {
            if (auto* dialog = qobject_cast<dialogs::TfGET_KNTRH_LIST*>(QApplication::activeModalWidget())) {
                // What the list does may wait in event loops of its own; it runs once.
                poll.stop();
                inList(*dialog);
            }
        });
        poll.start(20);
        w.cxButton6Click();
        // Covers the case that the handler returned without the list ever having appeared;
        // otherwise the timer has already stopped.
        poll.stop();
    }

    // Looks a group up by its ID so that the tests do not depend on row positions. The comparison
    // includes the value's type, so an empty cell never matches; -1 means no such row.
    static int rowOfId(const core::MemTable& groups, int id) {
        for (int r = 0; r < groups.recordCount(); ++r)
            if (groups.cell(r, groups.requireField(core::fld::ID)) == core::FieldValue(id)) return r;
        return -1;
    }

    // Finds the column by its caption in the model, not in the view, so it is found even while it
    // is hidden. Returns -1 if no caption fits.
    static int declaredColumnOf(DataGrid& grid) {
        for (int c = 0; c < grid.model()->columnCount(); ++c)
            if (grid.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() ==
                QStringLiteral("Zadekl."))
                return c;
        return -1;
    }

  private Q_SLOTS:
    void initTestCase() {
        // The process id in the name keeps test runs going on at the same time out of each other's
        // folders.
        m_root = fs::temp_directory_path() / ("kv_declared_window_" + std::to_string(::getpid()));
        // The folders are switched before the ini file is written and the producer list is opened,
        // so that both belong to the test's own tree.
        useTestFolders(m_root);
        m_standin = std::make_unique<test::StandinProcess>(test::sampleDataFile());
        m_standin->writeIni(ProgramIni());
        // Answers message boxes without showing them, since an open one would stop the test. Yes
        // is chosen where it is offered, otherwise Ok, and the text is kept for later checks.
        setMessageBoxHook([this](QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons buttons) {
            m_messages << title + QStringLiteral(": ") + text;
            return buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok;
        });
    }
    void cleanupTestCase() {
        // The hook captures this object, so it is taken out before the object goes away.
        setMessageBoxHook({});
        fs::remove_all(m_root);
    }
    void init() {
        m_messages.clear();
        // Each test starts with an empty producer list. Removing a file that does not exist is no
        // error, which covers the first run.
        fs::remove(dialogs::KntrhList::fromSettings().datPath());
    }

    // The fattening class 220-300 kg of the sample holds more than the declared 1: its row is
    // marked with the warning colours and says so, and the error log has its line. Typing the
    // producer number by hand forgets the maxima.
    void exceededRowIsMarkedAndLoggedAndHandEditForgetsTheMaxima() {
        WindowUserInterface quiet(nullptr);
        dialogs::KntrhList list = dialogs::KntrhList::fromSettings();
        dialogs::KntrhDane dane{"Gospodarstwo Demo", "demo", "demo-haslo", "012345678", {}};
        // One limit is sure to be exceeded and the other, 999, is far above the sample, so a
        // marked and an unmarked row can be compared. The remaining limits stay unset.
        dane.maksima.DBRST_PSW_OD_220_DO_300 = 1;
        dane.maksima.DBRST_PSW_PONAD_450 = 999;
        // The entry must be stored before the window opens the list; the id returned is used there
        // to find its row.
        const std::int32_t id = list.add(dane, quiet);

        const OpenWindow window = openWindow();
        TfDizevirezMain& w = *window;
        w.show();
        withList(w, [&](dialogs::TfGET_KNTRH_LIST& dialog) {
            // The accepted entry is the current row, so the row is chosen before the button is
            // pressed.
            dialog.cxGrid1->setCurrentIndex(dialog.mdList->index(dialog.mdList->rowOfId(id), 0));
            dialog.btnAccept->click();
        });
        // Checked before any calculation: accepting the entry alone has to hand its limits to the
        // window.
        QCOMPARE(w.maksima(), dane.maksima);
        part<QCheckBox>(w, "edDobrOpasow")->setChecked(true);
        w.cxButton1Click();

        DataGrid& grid = *part<DataGrid>(w, "gridGT00");
        const int column = declaredColumnOf(grid);
        QVERIFY(column >= 0);
        QVERIFY(!grid.view()->isColumnHidden(column));
        const core::MemTable& groups = window.tables().mdGT00();
        // Group 13 has the limit of 1, group 15 the limit of 999, and group 11 has none.
        const int row13 = rowOfId(groups, 13), row15 = rowOfId(groups, 15), row11 = rowOfId(groups, 11);
        // Kept in a named local because get_if() returns a pointer into the value, which must live
        // as long as the pointer is used.
        const kv::core::FieldValue countValue = groups.cell(row13, groups.requireField(core::fld::IloscPom));
        const int* count = std::get_if<int>(&countValue);
        QVERIFY2(count && *count > 1, "the sample has fattening animals of 5 to 8 months");
        // The sample's own count goes into the text, so a count of 3 would give "3 > 1". The same
        // text is expected in the tooltip and in the error log.
        const QString exceeded = QStringLiteral("Przekroczono zadeklarowaną liczbę: %1 > 1").arg(*count);
        // Reads through the view's model with row numbers taken from the table, which is right
        // because this grid shows its rows in the table's order.
        auto cell = [&](int row, int col, int role) {
            return grid.view()->model()->index(row, col).data(role);
        };
        QCOMPARE(cell(row13, column, Qt::DisplayRole).toInt(), 1);
        QCOMPARE(cell(row15, column, Qt::DisplayRole).toInt(), 999);
        // A group without a limit shows an empty cell, not 0, which would read as a limit of none.
        QVERIFY(!cell(row11, column, Qt::DisplayRole).isValid());
        // Columns 0 and 2 stand for the rest of the row: colour and tooltip must not be confined
        // to the declared column.
        for (int c : {0, 2, column}) {
            QCOMPARE(cell(row13, c, Qt::ToolTipRole).toString(), exceeded);
            QCOMPARE(cell(row13, c, Qt::BackgroundRole).value<QBrush>().color(),
                     obowColorSets().warning.normal);
        }
        // A limit that is set but not exceeded leaves the row uncoloured.
        QVERIFY(!cell(row15, 0, Qt::BackgroundRole).isValid());
        QVERIFY(part<QWidget>(w, "lcErrors")->isVisible());
        QVERIFY2(part<QPlainTextEdit>(w, "mErrors")
                     ->toPlainText()
                     .contains(exceeded + QStringLiteral(" (Dizevirez opasów, 220 kg > waga <= 300 kg)")),
                 qPrintable(part<QPlainTextEdit>(w, "mErrors")->toPlainText()));
        // One exceeded group gives one log line, so group 15 must not have added another.
        QCOMPARE(part<QPlainTextEdit>(w, "mErrors")->toPlainText().count(QStringLiteral("Przekroczono")), 1);

        // Another digit typed in: no longer the producer of the list entry.
        auto* number = part<QLineEdit>(w, "edNumerProducenta");
        number->setFocus();
        // Moves the cursor to the end without selecting, so that Backspace takes off just the last
        // digit.
        number->end(false);
        QTest::keyClick(number, Qt::Key_Backspace);
        // With the entry's 012345678 in the field, the two keys remove the 8 and put it back. It
        // is the typing itself that drops the limits, and restoring the number does not bring them
        // back.
        QTest::keyClick(number, Qt::Key_8);
        QCOMPARE(w.maksima(), core::KntrhMaksima{});
        // The marks belong to the last calculation, so it is run again; with no limits the column
        // hides and colour and log line disappear.
        w.cxButton1Click();
        QVERIFY(grid.view()->isColumnHidden(column));
        QVERIFY(!cell(row13, 0, Qt::BackgroundRole).isValid());
        QVERIFY(!part<QPlainTextEdit>(w, "mErrors")->toPlainText().contains(QStringLiteral("Przekroczono")));
    }

    // "Pobierz wszystkich" downloads every entry with the window's dates and switches into the
    // folder chosen and ends with each entry's outcome, "Zapisano do: " and the summary file,
    // until "Zamknij".
    void downloadAllWritesTheSummaryAndSaysWhere() {
        WindowUserInterface quiet(nullptr);
        dialogs::KntrhList list = dialogs::KntrhList::fromSettings();
        list.add({"Demo", "demo", "demo-haslo", "012345678", {}}, quiet);
        // Same number as the first entry but a password that is refused, so one run shows both a
        // success and a failure, and that the failure does not stop the summary.
        list.add({"Zle haslo", "demo", "nie-to-haslo", "012345678", {}}, quiet);
        const fs::path folder = m_root / "wszyscy";
        fs::create_directories(folder);

        const OpenWindow window = openWindow();
        TfDizevirezMain& w = *window;
        w.show();
        part<QCheckBox>(w, "edDobrKrow")->setChecked(true);
        // Both dates are fixed because the date appears in the file names expected below.
        part<DateField>(w, "edStanDanychNaDzien")->setValue(EncodeDate(2026, 12, 15));
        part<DateField>(w, "edDizevirezNaDzien")->setValue(EncodeDate(2026, 12, 15));
        bool progressShown = false;
        // Takes the place of the folder dialog, which would otherwise wait for a user.
        w.batchHooks().chooseFolder = [&](QWidget*) { return QString::fromStdString(folder.string()); };
        w.batchHooks().shown = [&](TfBatchProgress& progress) {
            progressShown = progress.isVisible() && progress.btPrzerwij->isEnabled();
        };
        QString where;
        QStringList outcomes;
        bool closeOffered = false;
        // Runs while the progress window is still open, so its widgets are read here and copied
        // into locals. Column 1 holds the entry's name and column 3 its outcome. The buttons are
        // checked before the click on "Zamknij", which closes the window and lets the download
        // return.
        w.batchHooks().finished = [&](TfBatchProgress& progress) {
            where = progress.lbStatus->text();
            for (int r = 0; r < progress.tbWyniki->rowCount(); ++r)
                outcomes << progress.tbWyniki->item(r, 1)->text() + QStringLiteral(": ") +
                                progress.tbWyniki->item(r, 3)->text();
            closeOffered = progress.isVisible() && progress.btZamknij->isVisible() &&
                           progress.btOtworzFolder->isVisible() && !progress.btPrzerwij->isVisible();
            progress.btZamknij->click();
        };
        withList(w, [&](dialogs::TfGET_KNTRH_LIST& dialog) {
            QVERIFY(dialog.acPobierzWszystkich->isVisible());
            dialog.acPobierzWszystkich->trigger();
            // The list stays open after the download, so it is closed here to end withList().
            dialog.reject();
        });
        QVERIFY(progressShown);
        const fs::path summary = folder / "Zestawienie-2026-12-15.XLS";
        QVERIFY(fs::exists(summary));
        QVERIFY(closeOffered);
        QCOMPARE(where, QStringLiteral("Zapisano do: ") + QString::fromStdString(summary.string()));
        QCOMPARE(outcomes,
                 (QStringList{QStringLiteral("Demo: pobrano"),
                              QStringLiteral(
                                  "Zle haslo: błąd: Brak autoryzacji (Być może niepoprawny login/hasło)")}));
        QVERIFY2(!m_messages.join(QStringLiteral("\n")).contains(QStringLiteral("Brak autoryzacji")),
                 "a producer's error goes to the progress window, not into a message box");
        bool result = false, groupsExported = false;
        // The beginnings of the names are not fixed here, so the files are recognised by a part of
        // the name. The flags collect over the loop, as the directory order is unspecified.
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            result |= name.find("-012345678.json") != std::string::npos;
            groupsExported |= name.find("-Grupy-012345678 2026-12-15.XLS") != std::string::npos;
        }
        QVERIFY(result && groupsExported);
        // Nothing of it reached the main window's tables.
        QCOMPARE(window.tables().mdRZ00().recordCount(), 0);
    }

    // "Przerwij" after the first entry: the outcome shows the second as not reached, the day's
    // earlier summary stays and the new one takes the next name; Esc then closes the window.
    void downloadAllStoppedShowsWhatWasNotReachedAndKeepsTheEarlierSummary() {
        WindowUserInterface quiet(nullptr);
        dialogs::KntrhList list = dialogs::KntrhList::fromSettings();
        list.add({"Demo", "demo", "demo-haslo", "012345678", {}}, quiet);
        list.add({"Zle haslo", "demo", "nie-to-haslo", "012345678", {}}, quiet);
        const fs::path folder = m_root / "przerwane";
        fs::create_directories(folder);
        const fs::path earlier = folder / "Zestawienie-2026-12-15.XLS";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the download looks for a free name.
        std::ofstream(earlier, std::ios::binary) << "earlier";

        const OpenWindow window = openWindow();
        TfDizevirezMain& w = *window;
        w.show();
        part<DateField>(w, "edStanDanychNaDzien")->setValue(EncodeDate(2026, 12, 15));
        part<DateField>(w, "edDizevirezNaDzien")->setValue(EncodeDate(2026, 12, 15));
        w.batchHooks().chooseFolder = [&](QWidget*) { return QString::fromStdString(folder.string()); };
        w.batchHooks().shown = [&](TfBatchProgress& progress) {
            // With two entries the bar goes from 0 to 1 once the first is done, and "Przerwij" is
            // pressed at that moment, before the second is downloaded.
            QObject::connect(part<QProgressBar>(progress, "pbProducenci"), &QProgressBar::valueChanged,
                             &progress, [&progress](int done) {
                                 if (done == 1) part<QPushButton>(progress, "btPrzerwij")->click();
                             });
        };
        QString where;
        QStringList outcomes;
        bool closedByEsc = false;
        w.batchHooks().finished = [&](TfBatchProgress& progress) {
            where = part<QLabel>(progress, "lbStatus")->text();
            const auto* table = part<QTableWidget>(progress, "tbWyniki");
            for (int r = 0; r < table->rowCount(); ++r)
                outcomes << table->item(r, 1)->text() + QStringLiteral(": ") + table->item(r, 3)->text();
            QTest::keyClick(&progress, Qt::Key_Escape);
            closedByEsc = !progress.isVisible();
            // If Esc did not close the window, the button does, so the test goes on and fails at
            // the check of closedByEsc instead of hanging.
            if (!closedByEsc) progress.btZamknij->click();
        };
        withList(w, [&](dialogs::TfGET_KNTRH_LIST& dialog) {
            dialog.acPobierzWszystkich->trigger();
            dialog.reject();
        });
        // The entry that was not reached still has its row, with an outcome different from the
        // refused login in the test above.
        QCOMPARE(outcomes, (QStringList{QStringLiteral("Demo: pobrano"),
                                        QStringLiteral("Zle haslo: nie pobrano (przerwano)")}));
        // The plain name is taken by the earlier file, so the new summary gets " (2)" before the
        // extension.
        const fs::path summary = folder / "Zestawienie-2026-12-15 (2).XLS";
        QCOMPARE(where, QStringLiteral("Zapisano do: ") + QString::fromStdString(summary.string()));
        QVERIFY(fs::exists(summary));
        std::ifstream in(earlier, std::ios::binary);
        // The extra parentheses around the first argument are needed; without them the line would
        // declare a function instead of reading the file.
        std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        QCOMPARE(kept, std::string("earlier"));
        QVERIFY(closedByEsc);
    }
};

// Provides main() with a QApplication and runs the slots in the order they are declared.
QTEST_MAIN(DeclaredMaximaWindowTest)
#include "DeclaredMaximaWindowTest.moc"
