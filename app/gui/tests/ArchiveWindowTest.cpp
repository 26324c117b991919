#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/archive/Archive.h"
#include "app/gui/ArchiveWindow.h"
#include "app/gui/CompareWindow.h"
#include "app/gui/DataGrid.h"
#include "app/gui/TfDizevirezMain.h"
#include "app/gui/TrendWindow.h"
#include "app/gui/tests/MainWindowFixture.h"
#include "framework/core/AppPaths.h"
#include "framework/core/IniFile.h"
#include "framework/core/Utf8Path.h"
#include "framework/gui/FwLook.h"
#include "standin/testsupport/RecordingUi.h"
#include "standin/testsupport/RegistryData.h"
#include "standin/testsupport/StandinProcess.h"

using namespace kv;
using namespace kv::gui;
using kv::test::part;
namespace fs = std::filesystem;

namespace {

// The leading "987" is what the filter test types to find this producer alone.
const std::string Other = "987654321";

// The producer's herd "001" on the first and on the second day: between them PL002 left, PL004
// came and PL003 changed its usage direction to fattening; the second producer has one animal.
nlohmann::ordered_json registryOn(int day) {
    test::RegistryData data;
    // Day 1 gives the earlier state; any other number gives the later one.
    if (day == 1)
        data.herd("001", {{"PL001", "2015-03-01"}, {"PL002", "2016-04-01"}, {"PL003", "2024-05-01", "XY"}});
    else
        data.herd("001", {{"PL001", "2015-03-01"},
                          {"PL003", "2024-05-01", "XY", "ML", "OP"},
                          {"PL004", "2025-01-10", "XY"}});
    // The same "987654321-007" has to stand in the activity record, as the key of the animal list
    // and in the animal itself, or the animal would not belong to the herd.
    const std::string otherHerd = Other + "-007";
    nlohmann::json& doc = data.doc();
    // The second producer is added to the first account's list as well as to the producers, since
    // the document keeps the two apart.
    doc["accounts"][0]["producers"].push_back(Other);
    doc["producers"][Other] = {
        {"herdListMessage", nullptr},
        {"dzialalnosc", nlohmann::json::array({{{"numerProducenta", Other},
                                                {"numerDzialalnosci", otherHerd},
                                                {"stanDzialalnosci", {{"kod", "SDZA"}, {"opis", "stan"}}}}})},
        {"animals",
         {{otherHerd, nlohmann::json::array({test::animalJson({"PL009", "2020-06-01"}, otherHerd)})}}},
        {"details", nlohmann::json::object()}};
    return nlohmann::ordered_json(doc);
}

// A day of 2 gives the moment the windows show as "02.12.2026 10:00". Fixed times keep the order
// and the expected texts independent of the clock.
TDateTime decemberAtTen(int day) {
    return EncodeDate(2026, 12, day) + EncodeTime(10, 0, 0, 0);
}

// The kept downloads every test starts with, oldest first.
struct Kept {
    archive::KeptId first = 0;   // the producer on 2 December
    archive::KeptId other = 0;   // the second producer on 5 December
    archive::KeptId second = 0;  // the producer on 9 December
};

}  // namespace

// The windows of the archive over an archive of real downloads from the stand-in.
class ArchiveWindowTest final : public QObject {
    Q_OBJECT

    fs::path m_root;
    // Numbers the archive folders: the first test works in "case1", the next in "case2", so none
    // sees another's downloads.
    int m_case = 0;
    std::unique_ptr<archive::Archive> m_archive;
    Kept m_kept;
    // Filled by the message hook as "title: body", which is why tests can look for a prefix such
    // as "Archiwum: ".
    QStringList m_messages;
    QStringList m_questions;
    // The hook's reply to any box that offers Yes; init() sets it back to true.
    bool m_answer = true;

    // One download through the main window, kept with the time given.
    archive::KeptId downloadAndKeep(int day, const std::string& producer, const char* name, TDateTime at) {
        test::StandinProcess standin(registryOn(day));
        standin.writeIni(ProgramIni());
        auto w = test::openWindow();
        w->show();
        part<QLineEdit>(*w, "edUser")->setText(QString::fromStdString(test::Login));
        part<QLineEdit>(*w, "edPassword")->setText(QString::fromStdString(test::Password));
        part<QLineEdit>(*w, "edNumerProducenta")->setText(QString::fromStdString(producer));
        part<QLineEdit>(*w, "edNazwa")->setText(QString::fromUtf8(name));
        w->cxButton1Click();
        // Any message counts as a failed download, so m_messages must be empty on entry. QVERIFY
        // cannot be used here because it leaves with a plain return, which a function with a
        // result does not allow.
        if (!m_messages.isEmpty()) qFatal("download: %s", qPrintable(m_messages.join(u'\n')));
        // The given time replaces the real one, so downloads made within seconds of each other
        // still lie days apart.
        return m_archive->keep(w.tables(), w.session->download(), {}, at);
    }

    // The window deletes itself when closed; one left open is deleted by cleanup(). Callers
    // therefore keep only a plain pointer.
    TfArchiwum* window(ArchiveWindowHooks hooks = {}) {
        auto* w = new TfArchiwum(*m_archive, std::move(hooks));
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        return w;
    }

    // Replaces the selection with whole rows. Row numbers are those on display, newest first: with
    // no filter, 0 is 9 December, 1 is the second producer's 5 December and 2 is 2 December.
    static void selectRows(TfArchiwum& w, std::initializer_list<int> rows) {
        w.gridArchiwum->clearSelection();
        for (int r : rows)
            w.gridArchiwum->selectionModel()->select(w.gridArchiwum->model()->index(r, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Reads through the view's own model, so rows and texts are those left after filtering.
    static QString text(const QTableView* t, int row, int column) {
        return t->model()->index(row, column).data().toString();
    }
    static int rows(const QTableView* t) { return t->model()->rowCount(); }

  private Q_SLOTS:
    void initTestCase() {
        // The process number keeps two runs at the same time out of each other's folder.
        m_root = fs::temp_directory_path() /
                 ("kv_archive_window_" + std::to_string(QCoreApplication::applicationPid()));
        test::useTestFolders(m_root);
        // The tests keep what they need themselves.
        IniFile(ProgramIni()).writeBool("Archiwum", "Wlaczone", false);
        setMessageBoxHook([this](QWidget*, QMessageBox::Icon, const QString& title, const QString& body,
                                 QMessageBox::StandardButtons buttons) {
            // A box offering Yes is taken as a question, anything else as a message. Neither is
            // shown, so no modal box can hold up the run.
            if (buttons & QMessageBox::Yes) {
                m_questions << title + QStringLiteral(": ") + body;
                return m_answer ? QMessageBox::Yes : QMessageBox::No;
            }
            m_messages << title + QStringLiteral(": ") + body;
            return QMessageBox::Ok;
        });
    }
    void cleanupTestCase() {
        // The hook captures this object, so it has to go before the object does.
        setMessageBoxHook({});
        fs::remove_all(m_root);
    }
    // Each test has an archive of its own with the three downloads.
    void init() {
        // Must come before the downloads: downloadAndKeep() stops the run on any message,
        // including one left by the previous test.
        m_messages.clear();
        m_questions.clear();
        m_answer = true;
        test::RecordingUi quiet;
        m_archive =
            archive::Archive::open(m_root / ("case" + std::to_string(++m_case)) / "Archiwum.sqlite", quiet);
        // The two downloads of the first producer see different registry days, which gives the
        // comparison something to find; the second producer's lies between them in time.
        m_kept.first = downloadAndKeep(1, test::Producer, "Gospodarstwo Jana", decemberAtTen(2));
        m_kept.other = downloadAndKeep(1, Other, "Ferma Zenona", decemberAtTen(5));
        m_kept.second = downloadAndKeep(2, test::Producer, "Gospodarstwo Jana", decemberAtTen(9));
    }
    void cleanup() {
        // The archive windows refer to the archive, so they are deleted before it is closed. This
        // also catches windows left behind when a check ended a test early.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TfArchiwum*>(w) || qobject_cast<TfPorownanie*>(w) || qobject_cast<TfTrend*>(w))
                delete w;
        m_archive.reset();
    }

    void listsNewestFirstWithCountsAndFilters() {
        TfArchiwum* w = window();
        QTableView* grid = part<QTableView>(*w, "gridArchiwum");
        QCOMPARE(rows(grid), 3);
        // Column positions in the grid; 2 and 3 are not checked here.
        const int producer = 0, name = 1, at = 4, herds = 5, animals = 6;
        const std::pair<int, const char*> headers[] = {{producer, "Producent"},
                                                       {name, "Nazwa"},
                                                       {at, "Pobrano"},
                                                       {herds, "Stada"},
                                                       {animals, "Zwierzęta"}};
        for (const auto& [column, caption] : headers)
            QCOMPARE(grid->model()->headerData(column, Qt::Horizontal).toString(),
                     QString::fromUtf8(caption));
        // Both downloads of the first producer hold three animals, since between them one left and
        // one came.
        const struct {
            QString producer, name, at, animals;
        } expected[] = {
            {QString::fromStdString(test::Producer), QStringLiteral("Gospodarstwo Jana"),
             QStringLiteral("09.12.2026 10:00"), QStringLiteral("3")},
            {QString::fromStdString(Other), QStringLiteral("Ferma Zenona"),
             QStringLiteral("05.12.2026 10:00"), QStringLiteral("1")},
            {QString::fromStdString(test::Producer), QStringLiteral("Gospodarstwo Jana"),
             QStringLiteral("02.12.2026 10:00"), QStringLiteral("3")},
        };
        for (int r = 0; r < 3; ++r) {
            QCOMPARE(text(grid, r, producer), expected[r].producer);
            QCOMPARE(text(grid, r, name), expected[r].name);
            QCOMPARE(text(grid, r, at), expected[r].at);
            QCOMPARE(text(grid, r, herds), QStringLiteral("1"));
            QCOMPARE(text(grid, r, animals), expected[r].animals);
        }
        // The groups' counts follow the fixed columns.
        int counted = 0;
        // How many group columns there are and what they hold is left open; it is enough that the
        // newest row has some count above zero. Empty cells are skipped.
        for (int c = animals + 1; c < grid->model()->columnCount(); ++c)
            if (!text(grid, 0, c).isEmpty()) counted += text(grid, 0, c).toInt();
        QVERIFY(counted > 0);

        // By number from its start, by name anywhere in it and in any case.
        const struct {
            // "987" matches the start of 987654321, "1234" the number of the producer with two
            // downloads, and "FERMA" finds "Ferma Zenona" despite the case.
            const char* filter;
            int rows;
        } filters[] = {{"987", 1}, {"1234", 2}, {"jana", 2}, {"FERMA", 1}, {"555", 0}, {"", 3}};
        for (const auto& f : filters) {
            part<QLineEdit>(*w, "edProducent")->setText(QString::fromUtf8(f.filter));
            QVERIFY2(rows(grid) == f.rows, f.filter);
        }
    }

    // "Otwórz" shows the kept download as after a download, marked until "Czyszczenie danych",
    // and the exports work from it with the registry gone.
    void opensAKeptDownloadInTheMainWindow() {
        auto main = test::openWindow();
        main->show();
        // Taken before anything is opened, to compare both the marked title and the one after
        // clearing.
        const QString base = main->windowTitle();
        ArchiveWindowHooks hooks;
        hooks.open = [&main](const archive::Archive& a, archive::KeptId id) { main->openKept(a, id); };
        TfArchiwum* w = window(hooks);
        // Row 2 is the oldest download, the producer's on 2 December.
        selectRows(*w, {2});
        part<QPushButton>(*w, "btOtworz")->click();
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
        QVERIFY(main->showsKept());
        QCOMPARE(main->windowTitle(), base + QStringLiteral(" – Archiwum z 02.12.2026 10:00"));
        QCOMPARE(part<QLabel>(*main, "sbSpacer")->text(), QStringLiteral("Archiwum z 02.12.2026 10:00"));
        // Grid 0 covers all herds and grid 1 the single herd "001", so both show the same three
        // animals.
        QCOMPARE(main->readOutGrid(0)->proxy()->rowCount(), 3);
        QVERIFY(main->slotTabShown(1));
        QCOMPARE(part<QTabWidget>(*main, "cxPageControl1")->tabText(1), QStringLiteral("001"));
        QVERIFY(main->readOutGrid(1));
        QCOMPARE(main->readOutGrid(1)->proxy()->rowCount(), 3);
        QCOMPARE(part<QLineEdit>(*main, "edNumerProducenta")->text(), QString::fromStdString(test::Producer));
        QCOMPARE(part<QLineEdit>(*main, "edNazwa")->text(), QStringLiteral("Gospodarstwo Jana"));

        m_answer = false;  // "Czy otworzyć stworzony plik?"
        main->cxButton7Click();
        QVERIFY2(m_messages.size() == 1 && m_messages[0].contains(QStringLiteral("Zapisano do: ")),
                 qPrintable(m_messages.join(u'\n')));
        // Cuts the path out of the message: 13 is the length of "Zapisano do: ", its last space
        // included. The file named there must really exist.
        const QString saved = m_messages[0].mid(m_messages[0].indexOf(QStringLiteral("Zapisano do: ")) + 13);
        QVERIFY2(fs::exists(pathFromUtf8(saved.toStdString())), qPrintable(saved));

        // A change of usage direction is never sent from a past state.
        m_messages.clear();
        // The command has to stop with exactly one message that names the archive as the reason.
        main->cxButton3Click();
        QVERIFY2(m_messages.size() == 1 && m_messages[0].contains(QStringLiteral("z archiwum")),
                 qPrintable(m_messages.join(u'\n')));

        // Opening another asks first: answered No, the one in hand stays; Yes replaces it.
        m_answer = false;
        // A refused question makes openKept() return false, and the label must still name the
        // earlier download.
        QVERIFY(!main->openKept(*m_archive, m_kept.second));
        QCOMPARE(part<QLabel>(*main, "sbSpacer")->text(), QStringLiteral("Archiwum z 02.12.2026 10:00"));
        m_answer = true;
        QVERIFY(main->openKept(*m_archive, m_kept.second));
        QCOMPARE(part<QLabel>(*main, "sbSpacer")->text(), QStringLiteral("Archiwum z 09.12.2026 10:00"));
        // Clearing ends the mark.
        main->cxButton2Click();
        QVERIFY(!main->showsKept());
        QCOMPARE(main->windowTitle(), base);
        QVERIFY(part<QLabel>(*main, "sbSpacer")->text().isEmpty());
    }

    // A download deleted meanwhile (by the command line, another window): a message, and the
    // main window holds no half-shown one.
    void aDownloadGoneMeanwhileIsAMessage() {
        auto main = test::openWindow();
        main->show();
        QVERIFY(main->openKept(*m_archive, m_kept.first));
        // Removed behind the main window's back while the first download is on show. The question
        // about replacing that one is answered Yes, as m_answer is still true from init().
        m_archive->remove(m_kept.second);
        m_messages.clear();
        QVERIFY(!main->openKept(*m_archive, m_kept.second));
        QVERIFY2(m_messages.size() == 1 && m_messages[0].startsWith(QStringLiteral("Archiwum: ")),
                 qPrintable(m_messages.join(u'\n')));
        QVERIFY(!main->showsKept());
        // The download shown before is gone too: after a failed opening the window is empty
        // instead of going back to it.
        QCOMPARE(main.tables().mdRZ00().recordCount(), 0);
        QVERIFY(!main->holdsData());
        // The failure must also end the running command, or the window would go on counting as
        // busy.
        QVERIFY(!main->commandRunning());
    }

    void theToolbarButtonStandsAfterTheSettings() {
        auto main = test::openWindow();
        int shown = 0;
        // Counts calls in place of opening the archive window, whose modal loop would hold up the
        // test.
        main->showArchive = [&shown](TfDizevirezMain&) { ++shown; };
        auto* bar = part<QToolBar>(*main, "dxBarManager1Bar1");
        auto* action = part<QAction>(*main, "dxBarArchiwum");
        const QList<QAction*> actions = bar->actions();
        const auto at = actions.indexOf(action);
        // indexOf() gives -1 for an action that is not on the bar and 0 for the first one; either
        // would make the look at its left neighbour below invalid.
        QVERIFY(at > 0);
        QCOMPARE(bar->widgetForAction(actions[at - 1]), part<QWidget>(*main, "dxBarSubItem1"));
        QVERIFY(!action->icon().isNull());
        action->trigger();
        QCOMPARE(shown, 1);
    }

    // No archive to be had (its folder lies under a file): a message, and the window goes on.
    void anArchiveThatCannotBeOpenedIsAMessage() {
        auto main = test::openWindow();
        main->show();
        // An ordinary file where a folder would be needed: no folder can be created at
        // "plik/data", whatever the user's rights.
        const fs::path blocker = m_root / "plik";
        { std::ofstream(blocker) << "x"; }
        // The path is shared by the whole program. It is put back right after the click and before
        // the first check, because a failing check returns at once and would leave the wrong
        // folder to later tests.
        const std::string dataFolder = Path_DATA;
        Path_DATA = utf8FromPath(blocker / "data") + "/";
        m_messages.clear();
        // Were an archive had after all, its modal window would wait: closed, the check fails.
        bool windowShown = false;
        // Bound to the main window, so the timer dies with it if the test ends before the two
        // seconds are over.
        QTimer::singleShot(2000, main.get(), [&windowShown] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* w = qobject_cast<TfArchiwum*>(top); w && w->isVisible()) {
                    windowShown = true;
                    w->reject();
                }
        });
        main->dxBarArchiwumClick();
        Path_DATA = dataFolder;
        QVERIFY(!windowShown);
        QVERIFY2(m_messages.size() == 1 && m_messages[0].startsWith(QStringLiteral("Archiwum: ")),
                 qPrintable(m_messages.join(u'\n')));
        QVERIFY(main->isVisible());
        QVERIFY(!main->commandRunning());
    }

    void comparesTwoDownloadsOfOneProducer() {
        // What the comparison hook receives, copied so that it can be looked at after the click
        // has returned.
        struct Shown {
            archive::KeptSummary first, second;
            archive::Comparison comparison;
        };
        // Stays empty until the hook runs, so it also tells whether a comparison was offered at
        // all.
        std::optional<Shown> shown;
        ArchiveWindowHooks hooks;
        hooks.showComparison = [&shown](QWidget*, const archive::KeptSummary& a,
                                        const archive::KeptSummary& b, const archive::Comparison& c) {
            shown = Shown{a, b, c};
        };
        TfArchiwum* w = window(hooks);
        // Two rows in either order, and the newest alone against its previous, give the same.
        for (auto rows : {std::initializer_list<int>{0, 2}, std::initializer_list<int>{0}}) {
            // Emptied in each round, or the second could pass on the result of the first.
            shown.reset();
            selectRows(*w, rows);
            part<QPushButton>(*w, "btPorownaj")->click();
            QVERIFY2(shown, qPrintable(m_messages.join(u'\n')));
            // The older download must come first, although row 0 on display is the newer one.
            QCOMPARE(shown->first.id, m_kept.first);
            QCOMPARE(shown->second.id, m_kept.second);
        }
        // Built directly from the captured values, without the modal loop the program would run.
        TfPorownanie compared(shown->first, shown->second, shown->comparison);
        const struct {
            const char* grid;
            const char* number;
        } sections[] = {{"gridPrzybyle", "PL004"}, {"gridUbyle", "PL002"}, {"gridZmiany", "PL003"}};
        // Exactly one animal per section: PL004 came, PL002 left and PL003 changed. PL001 is the
        // same on both days and must appear in none of them.
        for (const auto& s : sections) {
            auto* grid = part<QTableWidget>(compared, s.grid);
            QVERIFY2(grid->rowCount() == 1, s.grid);
            QCOMPARE(text(grid, 0, 0), QString::fromLatin1(s.number));
        }
        auto* change = part<QTableWidget>(compared, "gridZmiany");
        // The last download but one stands in column 6 and the newer in column 7, so PL003 reads
        // from ML to OP.
        QCOMPARE(text(change, 0, 6), QStringLiteral("kierunek ML"));
        QCOMPARE(text(change, 0, 7), QStringLiteral("kierunek OP"));
        // The group counts side by side: every count the second has, and a difference where one
        // changed, green for a rise and red for a fall.
        auto* groups = part<QTableWidget>(compared, "gridGrupy");
        // The table keeps the order of the comparison's groups, which lets the loop below pair row
        // r with group r.
        QCOMPARE(groups->rowCount(), static_cast<int>(shown->comparison.groups.size()));
        int differing = 0;
        for (int r = 0; r < groups->rowCount(); ++r) {
            const archive::GroupDifference& g = shown->comparison.groups[static_cast<std::size_t>(r)];
            // Groups with equal counts have no colour to check.
            if (g.difference() == 0) continue;
            ++differing;
            QCOMPARE(groups->item(r, 4)->foreground().color(),
                     g.difference() > 0 ? QColor(0, 128, 0) : QColor(192, 0, 0));
        }
        // Without this the loop would also pass if no group differed and no colour had been looked
        // at.
        QVERIFY(differing > 0);
        QCOMPARE(part<QTabWidget>(compared, "pcPorownanie")->tabText(1), QStringLiteral("Przybyłe (1)"));

        // Takes the place of opening the folder of the saved file, so that no file manager starts
        // during the run.
        compared.openFolder = [](const QString&) {};
        const QString file = compared.zapiszXls();
        QVERIFY2(!file.isEmpty() && fs::exists(pathFromUtf8(file.toStdString())),
                 qPrintable(m_messages.join(u'\n')));
        QVERIFY(m_messages.last().contains(QStringLiteral("Porównanie-")));

        // What cannot be compared is said, not shown.
        const struct {
            // Rows 0 and 1 belong to different producers. Row 1 alone is the second producer's
            // only download, so there is no earlier one to set against it.
            std::initializer_list<int> rows;
            const char* message;
        } refused[] = {{{0, 1}, "tego samego producenta"}, {{1}, "nie ma wcześniejszego"}};
        for (const auto& r : refused) {
            shown.reset();
            m_messages.clear();
            selectRows(*w, r.rows);
            part<QPushButton>(*w, "btPorownaj")->click();
            QVERIFY(!shown);
            QVERIFY2(m_messages.size() == 1 && m_messages[0].contains(QString::fromUtf8(r.message)),
                     qPrintable(m_messages.join(u'\n')));
        }
    }

    // The question has No as its default: Enter on it keeps the download, Yes deletes it.
    void deletesAfterTheQuestion() {
        TfArchiwum* w = window();
        QTableView* grid = w->gridArchiwum;
        // The second producer's download; it stays selected for both presses of the button.
        selectRows(*w, {1});
        // The real box this once, so that its default button answers.
        const MessageBoxHook recording = setMessageBoxHook({});
        QString asked;
        // The click below does not return while the box is open, so the key press has to be
        // arranged beforehand; the timer fires inside the box's own event loop.
        QTimer::singleShot(200, w, [&asked] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                    asked = box->text();
                    QTest::keyClick(box, Qt::Key_Return);
                }
        });
        part<QPushButton>(*w, "btUsun")->click();
        // Put back before any check: a failing one would return and leave later tests waiting at
        // real boxes.
        setMessageBoxHook(recording);
        QVERIFY2(asked.contains(QString::fromStdString(Other)) &&
                     asked.contains(QStringLiteral("05.12.2026 10:00")),
                 qPrintable(asked));
        // Enter must change neither the grid nor the archive itself.
        QCOMPARE(rows(grid), 3);
        QCOMPARE(m_archive->list().size(), std::size_t{3});

        m_answer = true;
        part<QPushButton>(*w, "btUsun")->click();
        // One, not two: the first question went to the real box and was never recorded.
        QCOMPARE(m_questions.size(), 1);
        QCOMPARE(rows(grid), 2);
        // A deleted download has no summary any more, so the archive has lost it and not just the
        // grid.
        QVERIFY(!m_archive->summary(m_kept.other));
        for (int r = 0; r < rows(grid); ++r)
            QCOMPARE(text(grid, r, 0), QString::fromStdString(test::Producer));
        // A fresh window over the same file agrees.
        QCOMPARE(rows(window()->gridArchiwum), 2);
    }

    void theTrendSavesAPngAndNeedsAPrinterToPrint() {
        std::optional<report::TrendData> shown;
        ArchiveWindowHooks hooks;
        hooks.showTrend = [&shown](QWidget*, const report::TrendData& d) { shown = d; };
        TfArchiwum* w = window(hooks);
        // One selected row is enough to name the producer; the trend then takes in all of that
        // producer's downloads.
        selectRows(*w, {2});
        part<QPushButton>(*w, "btTrend")->click();
        QVERIFY(shown);
        // Two points, for 2 and 9 December; the second producer's 5 December must not be among
        // them.
        QCOMPARE(shown->when.size(), std::size_t{2});

        TfTrend trend(*shown);
        trend.show();
        const QString file = QString::fromStdString(utf8FromPath(m_root / "trend.png"));
        // A proposal without the producer's number gets an empty answer. zapiszPng() treats that
        // as cancelled and returns nothing, so the comparison with the file below fails.
        trend.askSaveFileName = [&file](const QString& proposed) {
            // The export folder and the producer are proposed.
            return proposed.contains(QString::fromStdString(test::Producer)) ? file : QString();
        };
        trend.openFolder = [](const QString&) {};
        QCOMPARE(trend.zapiszPng(), file);
        // Read back from disk, so a file that exists but is no valid picture fails as well.
        const QImage saved(file);
        QVERIFY(!saved.isNull() && saved.width() > 100 && saved.height() > 100);

        m_messages.clear();
        trend.hasPrinter = [] { return false; };
        int asked = 0;
        // Counts the call and then refuses, as a user cancelling the dialog would.
        trend.askPrinter = [&asked](QPrinter&) { return ++asked, false; };
        part<QPushButton>(trend, "btDrukuj")->click();
        // Still zero: drukuj() looks for a printer first and never gets as far as the print
        // dialog.
        QCOMPARE(asked, 0);
        QVERIFY2(m_messages.size() == 1 && m_messages[0].contains(QStringLiteral("Brak drukarki")),
                 qPrintable(m_messages.join(u'\n')));

        // With a printer the chart goes to it; a PDF file stands in for the paper.
        const fs::path pdf = m_root / "trend.pdf";
        trend.hasPrinter = [] { return true; };
        // Called before painting begins, so the printer can still be turned to a file here;
        // accepting lets drukuj() go on and draw.
        trend.askPrinter = [&pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(utf8FromPath(pdf)));
            return true;
        };
        m_messages.clear();
        part<QPushButton>(trend, "btDrukuj")->click();
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
        // The size is only a lower limit that a file with hardly any content would miss; the exact
        // bytes are not fixed.
        QVERIFY(fs::exists(pdf) && fs::file_size(pdf) > 1000);
    }
};

// Creates the QApplication and runs the private slots, with init() and cleanup() around each test.
// The .moc include below is needed because the Q_OBJECT class is defined in a source file, not in
// a header.
QTEST_MAIN(ArchiveWindowTest)
#include "ArchiveWindowTest.moc"
