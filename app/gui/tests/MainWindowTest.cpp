#include <QFile>
#include <QTest>
#include <filesystem>

#include "AppPaths.h"
#include "FwLook.h"
#include "RegistryError.h"
#include "StandinProcess.h"
#include "TfDizevirezMain.h"

using namespace kv;
using namespace kv::gui;
namespace fs = std::filesystem;

// The main window against the registry stand-in with the bundled sample data.
class MainWindowTest final : public QObject {
    Q_OBJECT

    fs::path m_root;
    std::unique_ptr<test::StandinProcess> m_standin;
    QStringList m_messages;
    QStringList m_questions;
    bool m_answer = true;

    std::unique_ptr<TfDizevirezMain> makeWindow(test::StandinOptions options = {}) {
        m_standin = std::make_unique<test::StandinProcess>(test::sampleDataFile(), options);
        m_standin->writeIni(ProgramIni());
        auto w = std::make_unique<TfDizevirezMain>();
        w->show();
        return w;
    }

    static void fillLogin(TfDizevirezMain& w) {
        w.edUser->setText("demo");
        w.edPassword->setText("demo-haslo");
        w.edNumerProducenta->setText("012345678");
    }

    static int sumOf(const MemTable& t, std::string_view field) {
        int sum = 0;
        const int f = t.requireField(field);
        for (int r = 0; r < t.recordCount(); ++r)
            if (const int* v = std::get_if<int>(&t.cell(r, f))) sum += *v;
        return sum;
    }

  private Q_SLOTS:
    void initTestCase() {
        m_root = fs::temp_directory_path() / ("kv_main_window_" + std::to_string(::getpid()));
        fs::create_directories(m_root / "exe");
        PathEnvironment env;
        env.dataRoot = m_root / "data";
        env.tempRoot = m_root / "tmp";
        fs::create_directories(env.tempRoot);
        GetPaths(m_root / "exe" / "KV_DSB", env);
    }
    void cleanupTestCase() { fs::remove_all(m_root); }
    // Message boxes are recorded; questions are answered by m_answer and recorded too.
    void init() {
        m_messages.clear();
        m_questions.clear();
        m_answer = true;
        setMessageBoxHook([this](QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons buttons) {
            if (buttons & QMessageBox::Yes) {
                m_questions << title + ": " + text;
                return m_answer ? QMessageBox::Yes : QMessageBox::No;
            }
            m_messages << title + ": " + text;
            return QMessageBox::Ok;
        });
    }
    void cleanup() { setMessageBoxHook({}); }

    void startsIdleWithOnlyTheLoadedTab() {
        auto w = makeWindow();
        for (int slot = 0; slot < HerdSlotCount; ++slot) QVERIFY(!w->slotTabShown(slot));
        QCOMPARE(w->cxPageControl1->currentWidget(), w->cxTabSheet1);
        QVERIFY(w->sbSpacer->isVisible());
        QVERIFY(!w->sbStatus->isVisible() && !w->sbOverall->isVisible() && !w->sbHerd->isVisible());
        QVERIFY(w->sbVersion->text().startsWith("Ver.: "));
        QVERIFY(!w->sbDate->text().isEmpty());
        QVERIFY(!w->lcErrors->isVisible());
        QCOMPARE(w->windowTitle(), QString("Kolvarenta_dizevirez bydła"));
    }

    void passwordToggleAndProducerClearingTheName() {
        auto w = makeWindow();
        QCOMPARE(w->edPassword->echoMode(), QLineEdit::Password);
        w->edPasswordButton->trigger();
        QCOMPARE(w->edPassword->echoMode(), QLineEdit::Normal);
        w->edPasswordButton->trigger();
        QCOMPARE(w->edPassword->echoMode(), QLineEdit::Password);

        w->edNumerProducenta->setText("12345678");
        w->edNazwa->setText("Gospodarstwo Rolne");
        QTest::keyClick(w->edNumerProducenta, Qt::Key_9);
        QCOMPARE(w->edNumerProducenta->text(), QString("123456789"));
        QVERIFY(w->edNazwa->text().isEmpty());
    }

    void downloadFillsTheTabsAndLogs() {
        auto w = makeWindow();
        fillLogin(*w);
        w->edDobrOpasow->setChecked(true);
        w->cxButton1Click();
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
        ResultTables& t = w->tables();
        QVERIFY(t.mdRZ00().recordCount() > 0);
        QVERIFY(w->slotTabShown(0));
        const int slots = t.slotsInUse();
        QVERIFY(slots >= 1);
        for (int slot = 1; slot <= slots; ++slot) {
            QVERIFY(w->slotTabShown(slot));
            QCOMPARE(w->cxPageControl1->tabText(slot), QString::fromStdString(t.slot(slot).kod));
            QCOMPARE(sumOf(t.mdGT(slot), "Ilosc"), t.mdRZ(slot).recordCount());
        }
        QVERIFY(!w->slotTabShown(slots + 1));
        QCOMPARE(sumOf(t.mdGT00(), "Ilosc"), t.mdRZ00().recordCount());
        // The total tab on its group page; the grids follow the tables again.
        QCOMPARE(w->cxPageControl1->currentIndex(), 0);
        QCOMPARE(w->readOutGrid(0)->proxy()->rowCount(), t.mdRZ00().recordCount());
        QCOMPARE(w->readOutGrid(0)->footerText(2), QString::number(t.mdRZ00().recordCount()));
        // The sample has an inactive herd: its line is in the shown error log.
        QVERIFY(w->lcErrors->isVisible());
        QVERIFY(w->mErrors->toPlainText().contains("Nie aktywne stado: "));
        QVERIFY(!w->mLoaded->toPlainText().isEmpty());
        QVERIFY(w->sbSpacer->isVisible());
        QVERIFY(w->cxButton1->isEnabled() && !w->btPrzerwij->isVisible());

        // Ticking "Z" marks the row; the table takes the tick.
        MemTableModel* model = w->readOutGrid(0)->model();
        QVERIFY(model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(model->index(0, 2).data(Qt::FontRole).value<QFont>().bold());
        QCOMPARE(std::get<bool>(t.mdRZ00().cell(0, t.mdRZ00().requireField("ZAZNACZONE"))), true);
    }

    void filteredCsvExportTakesWhatTheTotalGridShows() {
        auto w = makeWindow();
        fillLogin(*w);
        w->cxButton1Click();
        DataGrid* grid = w->readOutGrid(0);
        grid->proxy()->setColumnFilter(1, {"002"});
        grid->view()->sortByColumn(5, Qt::DescendingOrder);
        const std::vector<int> shown = grid->visibleRows();
        QVERIFY(!shown.empty() && static_cast<int>(shown.size()) < w->tables().mdRZ00().recordCount());
        m_messages.clear();
        w->cxButton7Click();
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages[0].startsWith("Informacja: Zapisano do: "));
        QFile csv(m_messages[0].mid(QString("Informacja: Zapisano do: ").size()));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        // Header, one line per shown row in the grid's order, and the empty rest after the last CR LF.
        QCOMPARE(lines.size(), static_cast<qsizetype>(shown.size()) + 2);
        const MemTable& t = w->tables().mdRZ00();
        const int number = t.requireField("NumerIdentyfikacyjny");
        for (size_t i = 0; i < shown.size(); ++i)
            QVERIFY(lines[static_cast<qsizetype>(i) + 1].contains(
                std::get<std::string>(t.cell(shown[i], number)).c_str()));
    }

    void filteredPrintWithoutItsTemplateSaysWhichFile() {
        auto w = makeWindow();
        fs::remove(Path_SZABLONY + "Rozczytane zwierzęta z filtrem.fr3");
        w->cxButton5Click();
        QCOMPARE(m_messages,
                 QStringList{QString::fromStdString("Bład...: Nie znaleziono szablonu: \"" + Path_SZABLONY +
                                                    "Rozczytane zwierzęta z filtrem.fr3\"")});
        QVERIFY(w->cxButton1->isEnabled());
    }

    void usageChangeCountsOnlyMarksTheFilterShows() {
        auto w = makeWindow();
        fillLogin(*w);
        w->cxButton1Click();
        MemTable& t = w->tables().mdRZ00();
        const int herd = t.requireField("STADO");
        const std::string markedHerd = std::get<std::string>(t.cell(0, herd));
        t.updateCell(0, t.requireField("ZAZNACZONE"), true);
        QStringList others;
        for (const QString& v : w->readOutGrid(0)->proxy()->columnValues(1))
            if (v.toStdString() != markedHerd) others << v;
        QVERIFY(!others.isEmpty());
        w->readOutGrid(0)->proxy()->setColumnFilter(1, others);
        m_messages.clear();
        w->cxButton3Click();
        QCOMPARE(m_messages, QStringList{"Błąd...: Nie wybrano pozycji do zmiany"});
        QVERIFY(w->sbSpacer->isVisible() && w->cxButton3->isEnabled());
    }

    void secondDownloadDeclinedKeepsEverything() {
        auto w = makeWindow();
        fillLogin(*w);
        w->cxButton1Click();
        const int rows = w->tables().mdRZ00().recordCount();
        const QString errors = w->mErrors->toPlainText();
        m_answer = false;
        w->cxButton1Click();
        QCOMPARE(m_questions, QStringList{"Pytanie: Są wczytane dane. Będą one usunięte. Czy kontynuować?"});
        QCOMPARE(w->tables().mdRZ00().recordCount(), rows);
        QCOMPARE(w->mErrors->toPlainText(), errors);
        QVERIFY(w->slotTabShown(0));
    }

    void przerwijStopsTheRunningCallAndRestoresTheWindow() {
        test::StandinOptions slow;
        slow.latencyMs = 150;
        auto w = makeWindow(slow);
        fillLogin(*w);
        bool sawDisabled = false;
        QTimer::singleShot(400, w.get(), [&] {
            sawDisabled = !w->cxButton2->isEnabled() && w->btPrzerwij->isVisible();
            QTest::mouseClick(w->btPrzerwij, Qt::LeftButton);
        });
        w->cxButton1Click();
        QVERIFY(sawDisabled);
        QVERIFY(w->mErrors->toPlainText().contains("Przerwano przez użytkownika"));
        QVERIFY(w->lcErrors->isVisible());
        QVERIFY(m_messages.isEmpty());
        QVERIFY(w->cxButton1->isEnabled() && w->cxButton2->isEnabled() && !w->btPrzerwij->isVisible());
        QVERIFY(!w->commandRunning());
        // What was read stays consistent: every read-out row is counted once.
        ResultTables& t = w->tables();
        QCOMPARE(sumOf(t.mdGT00(), "Ilosc"), t.mdRZ00().recordCount());
        QVERIFY(w->sbSpacer->isVisible());
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
