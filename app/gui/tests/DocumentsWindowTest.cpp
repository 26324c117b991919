#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/archive/Archive.h"
#include "app/gui/DocumentsWindow.h"
#include "app/gui/TfDizevirezMain.h"
#include "app/gui/tests/MainWindowFixture.h"
#include "app/usage/SentDocuments.h"
#include "app/usage/gui/TfGET_TUKU.h"
#include "dialogs/core/KntrhList.h"
#include "framework/core/AppPaths.h"
#include "framework/core/DateTime.h"
#include "framework/gui/FwLook.h"
#include "framework/gui/WindowUserInterface.h"
#include "outputs/report/gui/TfpRapPrev_FR3.h"
#include "standin/testsupport/RegistryData.h"
#include "standin/testsupport/StandinProcess.h"

using namespace kv;
using namespace kv::gui;
using kv::test::part;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Takes what the archive has to say in silence.
class QuietUi final : public UserInterface {
  public:
    void message(const std::string&, const std::string&, MessageIcon) override {}
    // A question gets No at once, so a run without a user does not wait on a dialog.
    bool question(const std::string&, const std::string&) override { return false; }
};

// ourLogin has no credentials for this producer, so its document stays as the archive holds it.
const std::string Other = "987654321";

// The zeros are fixed text, not padding: number(2) ends in /000002, and only 0 to 9 give a
// six-digit ending.
std::string number(int n) {
    return "ZTUKU/" + test::Producer + "/00000" + std::to_string(n);
}

// Builds a kept document. An empty status stands for one whose status was never read: text and
// reading time then stay empty too.
archive::KeptDocument document(const std::string& producer, const std::string& animal,
                               const std::string& sentAt, const std::string& outcome,
                               const std::string& numer, const std::string& status) {
    archive::KeptDocument d;
    d.producer = producer;
    d.animal = animal;
    d.herd = "001";
    // The type is the same on both sides and only the direction differs; the grid test reads that
    // back as "kierunek ML → Mięsny do opasu".
    d.oldType = d.newType = "typ ML";
    d.oldDirection = "kierunek ML";
    d.newDirection = "MIOP";
    d.number = numer;
    d.sentAt = sentAt;
    d.outcome = outcome;
    d.statusCode = status;
    d.statusText = status.empty() ? "" : usage::statusOpis(status);
    d.statusReadAt = status.empty() ? "" : sentAt;
    return d;
}

}  // namespace

// The window "Dokumenty": the archive's documents in the grid, its filters, "Odśwież statusy"
// against the stand-in, and its button in the main window's toolbar.
class DocumentsWindowTest final : public QObject {
    Q_OBJECT

    fs::path m_root;
    std::unique_ptr<test::StandinProcess> m_standin;
    QuietUi m_quiet;
    // Sending time and last status reading of the kept documents. The refresh test compares it as
    // text, so the format has to sort by time.
    std::string m_yesterday;

    // Three documents: one of ours under way, one of ours of unknown outcome (the registry has
    // it as its second document), one of another producer approved.
    void keepDocuments(archive::Archive& a) const {
        // The archive says status 1 here while the registry holds 3, so a refresh has something
        // new to store.
        a.keepDocument(document(test::Producer, "PL001", m_yesterday, "przyjęty", number(1), "1"));
        // No number is known for this one; after a refresh the test expects number(2) and status
        // 7.
        a.keepDocument(document(test::Producer, "PL002", m_yesterday, "nieznany", "", ""));
        a.keepDocument(document(Other, "PL009", m_yesterday, "przyjęty", "ZTUKU/" + Other + "/000001", "7"));
    }
    static runs::LoginOf ourLogin() {
        return [](const std::string& producer) -> std::optional<download::Credentials> {
            // Without a login the refresh cannot ask about the other producer's document.
            if (producer != test::Producer) return std::nullopt;
            return download::Credentials{test::Login, test::Password, test::Producer};
        };
    }
    // Finds a document by its animal; each animal occurs once in keepDocuments, so the first hit
    // is the one meant.
    static archive::KeptDocument kept(archive::Archive& a, const std::string& animal) {
        for (const auto& d : a.documents())
            if (d.animal == animal) return d;
        // An empty document makes the caller's comparison fail with a readable difference.
        return {};
    }
    // rowCount() also counts hidden rows, so the filter checks hold only while the window leaves
    // filtered documents out of the table.
    static int rows(TfDokumenty& w) { return part<QTableWidget>(w, "tbDokumenty")->rowCount(); }

  private Q_SLOTS:
    void initTestCase() {
        // The process id keeps two runs at the same time out of each other's folder.
        m_root = fs::temp_directory_path() / ("kv_documents_window_" + std::to_string(::getpid()));
        // Comes first, so that what later steps write lands below m_root, which cleanupTestCase
        // deletes.
        test::useTestFolders(m_root);
        m_yesterday = formatDateTime(Now() - 1);
        std::string stored = m_yesterday;
        // Index 10 is the character after a ten-character date: "2026-01-02 10:00" becomes
        // "2026-01-02T10:00", the form the registry's JSON uses.
        stored[10] = 'T';
        auto registered = [&](int n, const char* status) {
            return json{{"numerDokumentu", number(n)},     {"typDokumentu", "ZTUKU"},
                        {"dataZlozeniaDokumentu", stored}, {"dataUtworzenia", stored},
                        {"dataModyfikacji", stored},       {"statusDokumentu", status}};
        };
        test::RegistryData data;
        data.herd("001", {test::AnimalSpec("PL001", "2020-01-01"), test::AnimalSpec("PL002", "2020-01-01")});
        // Document 1 has moved on to status 3; document 2 is the one the archive knows only as
        // "nieznany".
        data.documents(json::array({registered(1, "3"), registered(2, "7")}));
        // The registry data are a plain json and the process is given an ordered_json; writing and
        // parsing the text converts one into the other.
        m_standin = std::make_unique<test::StandinProcess>(nlohmann::ordered_json::parse(data.doc().dump()));
        m_standin->writeIni(ProgramIni());
    }
    void cleanupTestCase() { fs::remove_all(m_root); }

    void gridShowsTheDocumentsAndFilters() {
        const auto a = archive::Archive::open(m_root / "filters.sqlite", m_quiet);
        keepDocuments(*a);
        TfDokumenty w(*a, ourLogin(), {}, m_standin->settings());
        QCOMPARE(rows(w), 3);
        auto* grid = part<QTableWidget>(w, "tbDokumenty");
        QCOMPARE(grid->horizontalHeaderItem(3)->text(), QStringLiteral("Kierunek"));
        auto* producer = part<QComboBox>(w, "cbProducent");
        auto* status = part<QComboBox>(w, "cbStatus");
        QCOMPARE(producer->count(), 3);  // "Wszyscy" and the two producers

        producer->setCurrentIndex(producer->findData(QString::fromStdString(test::Producer)));
        QCOMPARE(rows(w), 2);
        // The two filters combine: of our two documents only PL002 has an unknown outcome. Entries
        // are chosen by their data, so captions and order may change.
        status->setCurrentIndex(status->findData(TfDokumenty::Unknown));
        QCOMPARE(rows(w), 1);
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("PL002"));
        QCOMPARE(grid->item(0, 6)->text(), QStringLiteral("nieznany"));
        // Index 0 is "Wszyscy"; it lifts the producer filter, so the next counts are taken over
        // all three documents.
        producer->setCurrentIndex(0);
        status->setCurrentIndex(status->findData(TfDokumenty::Final));
        QCOMPARE(rows(w), 1);
        QCOMPARE(grid->item(0, 0)->text(), QString::fromStdString(Other));
        // The new direction is stored as the code MIOP and shown by its name; the old one is shown
        // as stored.
        QCOMPARE(grid->item(0, 3)->text(), QStringLiteral("kierunek ML → Mięsny do opasu"));
        QCOMPARE(grid->item(0, 7)->text(), QStringLiteral("7 Zatwierdzony"));
        // With PL009 final, the two left are the document under way and the one of unknown
        // outcome.
        status->setCurrentIndex(status->findData(TfDokumenty::ToCheck));
        QCOMPARE(rows(w), 2);
    }

    // The document under way gets its status and time read, the unknown outcome is settled by the
    // registry's list, the approved one is not asked about, and the grid shows it.
    void refreshAsksTheRegistryAndShowsWhatItLearned() {
        const auto a = archive::Archive::open(m_root / "refresh.sqlite", m_quiet);
        keepDocuments(*a);
        TfDokumenty w(*a, ourLogin(), {}, m_standin->settings());
        const std::size_t before = m_standin->logLines().size();
        // The result is read on the next line, so the click has to return only after the whole
        // refresh is done.
        part<QPushButton>(w, "btOdswiez")->click();

        // Two statuses were read, for PL001 and for PL002 once it was settled; only PL002 had an
        // outcome to settle.
        QVERIFY2(part<QLabel>(w, "lbStatus")
                     ->text()
                     .startsWith(QStringLiteral(
                         "Odczytano statusów: 2; rozstrzygnięto wyników nieznanych: 1; błędów: 0")),
                 qPrintable(part<QLabel>(w, "lbStatus")->text()));
        const archive::KeptDocument underWay = kept(*a, "PL001");
        QCOMPARE(underWay.statusCode, std::string("3"));
        QCOMPARE(underWay.statusText, std::string("W trakcie weryfikacji"));
        QVERIFY(underWay.statusReadAt > m_yesterday);
        const archive::KeptDocument settled = kept(*a, "PL002");
        QCOMPARE(settled.outcome, std::string("przyjęty"));
        QCOMPARE(settled.number, number(2));
        QCOMPARE(settled.statusCode, std::string("7"));
        // An unchanged reading time shows that nothing was recorded for the approved document.
        QCOMPARE(kept(*a, "PL009").statusReadAt, m_yesterday);
        // A token, the animal's details, the producer's list, one status.
        QCOMPARE(m_standin->logLines().size() - before, std::size_t(4));
        QVERIFY(part<QPushButton>(w, "btOdswiez")->isEnabled());
        QVERIFY(!part<QPushButton>(w, "btPrzerwij")->isEnabled());
        auto* status = part<QComboBox>(w, "cbStatus");
        // PL002 now has an outcome, so the filter finds nothing: the window works on the refreshed
        // archive, not on what it loaded first.
        status->setCurrentIndex(status->findData(TfDokumenty::Unknown));
        QCOMPARE(rows(w), 0);
    }

    // "Dokumenty" stands after "Ustawienia"; the window it opens logs in with the producer
    // list's entry, and "Zamknij" closes it.
    void mainWindowOpensItWithTheProducerListsLogin() {
        // The refresh of the test before taught the record of sent documents; this one asks.
        fs::remove(usage::SentDocuments(Path_DATA, test::Producer).path());
        {
            // The inner block closes this archive before the main window opens the same file.
            const auto a = archive::Archive::open(archive::defaultArchivePath(), m_quiet);
            keepDocuments(*a);
        }
        WindowUserInterface quiet(nullptr);
        // The login fields of the main window stay empty in this case, so the credentials can come
        // only from this entry.
        dialogs::KntrhList::fromSettings().add(
            {"Gospodarstwo", test::Login, test::Password, test::Producer, {}}, quiet);
        const test::OpenWindow window = test::openWindow();
        TfDizevirezMain& main = *window;
        main.show();
        auto* toolbar = part<QToolBar>(main, "dxBarManager1Bar1");
        auto* action = part<QAction>(main, "dxBarDokumenty");
        QCOMPARE(action->text(), QStringLiteral("Dokumenty"));
        const QList<QAction*> actions = toolbar->actions();
        const auto at = actions.indexOf(action);
        // indexOf gives -1 for a missing action; the check also keeps the index at - 1 below
        // valid.
        QVERIFY(at > 0);
        // "Ustawienia", "Archiwum", then "Dokumenty".
        QCOMPARE(actions[at - 1]->objectName(), QStringLiteral("dxBarArchiwum"));

        QString said;
        // Stays -1 if the window never opens, so a hook that is not called fails the count of 3.
        int shown = -1;
        // Runs while the action is being triggered: it counts the rows, refreshes, keeps the
        // status text and closes the window, which lets trigger() return.
        main.documentsShown() = [&](TfDokumenty& w) {
            shown = rows(w);
            part<QPushButton>(w, "btOdswiez")->click();
            said = part<QLabel>(w, "lbStatus")->text();
            part<QPushButton>(w, "btZamknij")->click();
        };
        action->trigger();
        QCOMPARE(shown, 3);
        QVERIFY2(said.contains(QStringLiteral("rozstrzygnięto wyników nieznanych: 1; błędów: 0")),
                 qPrintable(said));
    }

    // The window's "Zmiana kierunku użytkowania" keeps its document in the archive, with the
    // number the registry gave and the status read after it.
    void mainWindowsUsageChangeKeepsItsDocument() {
        // The case before left PL001 in this archive; without the removal kept() could find that
        // older document.
        fs::remove(archive::defaultArchivePath());
        const test::OpenWindow window = test::openWindow();
        TfDizevirezMain& main = *window;
        main.show();
        part<QLineEdit>(main, "edUser")->setText(QString::fromStdString(test::Login));
        part<QLineEdit>(main, "edPassword")->setText(QString::fromStdString(test::Password));
        part<QLineEdit>(main, "edNumerProducenta")->setText(QString::fromStdString(test::Producer));
        QStringList said;
        // Answers Yes wherever a question offers it, so the change goes through, and keeps the
        // texts to explain a failure.
        setMessageBoxHook([&](QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                              QMessageBox::StandardButtons buttons) {
            said << title + QStringLiteral(": ") + text;
            return buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok;
        });
        main.cxButton1Click();
        core::MemTable& total = window.tables().mdRZ00();
        QVERIFY(total.recordCount() > 0);
        const int row = total.find(total.requireField(core::fld::NumerIdentyfikacyjny), std::string("PL001"));
        QVERIFY(row >= 0);
        total.updateCell(row, total.requireField(core::fld::ZAZNACZONE), true);

        // The direction dialog, then the confirmation's preview, are answered as they show.
        QTimer poll;
        // cxButton3Click returns only after its modal dialogs have closed. The timer fires in
        // their event loops and answers whichever dialog is on top.
        connect(&poll, &QTimer::timeout, &main, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<usage::TfGET_TUKU*>(modal)) {
                // The first radio button is the direction that the archive is later expected to
                // hold as "OP".
                dialog->rbKierunki[0]->setChecked(true);
                dialog->btnAccept->click();
            } else if (auto* preview = qobject_cast<report::TfpRapPrev_FR3*>(modal)) {
                preview->close();
            }
        });
        poll.start(20);
        main.cxButton3Click();
        poll.stop();
        // The hook refers to the local list said, so it is removed before the function ends.
        setMessageBoxHook({});

        const auto a = archive::Archive::open(archive::defaultArchivePath(), m_quiet);
        const archive::KeptDocument d = kept(*a, "PL001");
        QVERIFY2(!d.number.empty(), qPrintable(said.join(u'\n')));
        QCOMPARE(d.producer, test::Producer);
        QCOMPARE(d.herd, std::string("001"));
        QCOMPARE(d.newDirection, std::string("OP"));
        QCOMPARE(d.outcome, std::string("przyjęty"));
        QCOMPARE(d.statusCode, std::string("7"));
        QVERIFY(!d.statusReadAt.empty());
    }
};

// Makes the QApplication and runs the slots; the .moc include is needed because a class with
// Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(DocumentsWindowTest)
#include "DocumentsWindowTest.moc"
