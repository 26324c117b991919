/*
 * Drives the dialogs as a user would, with real widgets, real files in a temporary folder and
 * message boxes replaced by a hook. initTestCase redirects the paths and installs the hook once;
 * init clears files, recorded boxes and prepared answers before each test. A test of a modal
 * window calls onModal first, as the Show_ function blocks until the window closes, and the queued
 * action then fills fields and clicks buttons. Answers go in through m_answers and what was asked
 * comes out in m_boxes. Field changes reach the commands through posted events, so drainPosted
 * comes before checks on them.
 */
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <filesystem>
#include <fstream>

#include "dialogs/gui/TfGET_KNTRH_DET.h"
#include "dialogs/gui/TfGET_KNTRH_LIST.h"
#include "dialogs/gui/TfGET_PARAM.h"
#include "dialogs/gui/TfO_Programie.h"
#include "framework/core/AppPaths.h"
#include "framework/core/IniFile.h"
#include "framework/gui/FwLook.h"
#include "standin/testsupport/RecordingUi.h"

using namespace kv;

namespace {

// One message box as the hook saw it; the buttons offered are not kept.
struct Box {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

// Runs `action` on the modal dialog as soon as the event loop of exec() shows it.
void onModal(std::function<void(QWidget*)> action) {
    // Without a parent, the timer outlives this call and frees itself after its one use. The
    // lambda holds copies of timer and action, as both locals are gone when it fires.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopped before the action runs: the action may start an event loop of its own, and a
            // timer still ticking would then run it a second time on the same window.
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start();
}

// Delivers the posted notifications and what they post in turn: an edit tells its window, the
// window asks the edit to check itself, the save controller tells the window its verdict.
void drainPosted() {
    // Only posted events are delivered here: timers do not fire, so a pending onModal action is
    // not set off by this call.
    for (int pass = 0; pass < 8; ++pass) QCoreApplication::sendPostedEvents();
}

}  // namespace

class DialogsGuiTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir m_dir;
    std::vector<Box> m_boxes;
    // Answers for the coming boxes, the front one first. When none is left the hook answers No.
    std::deque<QMessageBox::StandardButton> m_answers;

    std::string ini() const { return kv::ProgramIni(); }
    // Read at each call and not kept, since initTestCase replaces the global path after this
    // object was built.
    std::string exportFolder() const { return kv::Path_EXPORT; }
    QString iniText() const {
        QFile f(QString::fromStdString(ini()));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

  private Q_SLOTS:
    // Qt Test calls this once before the first test, and init() again before each one. The paths
    // must be set before a test builds a dialog, because the dialogs and the helpers above read
    // these globals.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // The closing slash is needed, as the folder names are simply appended to it.
        const std::string root = m_dir.path().toStdString() + "/";
        kv::Path_DATA = root + "data/";
        kv::Path_EXPORT = root + "EXPORT/";
        kv::Path_DB = root + "db/";
        std::filesystem::create_directories(kv::Path_DATA);
        std::filesystem::create_directories(kv::Path_EXPORT);
        std::filesystem::create_directories(kv::Path_DB);
        kv::SetUserStoreFile(root + "store.ini");
        // The hook stays in place for the whole run and holds this object. Answering No by default
        // keeps an unplanned question from confirming anything; a box with no prepared answer
        // still shows up in m_boxes.
        setMessageBoxHook([this](QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons) {
            m_boxes.push_back({icon, title, text});
            if (m_answers.empty()) return QMessageBox::No;
            const auto a = m_answers.front();
            m_answers.pop_front();
            return a;
        });
    }

    void init() {
        m_boxes.clear();
        m_answers.clear();
        // Removing a file that is not there is no error, so the first test passes through here
        // too. Without the settings file a dialog starts from its defaults.
        std::filesystem::remove(ini());
        // The list files go as well, so that ids start at 1 again, which the list tests count on.
        for (const char* f : {"KNTRH_V002.DAT", "KNTRH_V002.SAV", "KNTRH_V002.~DAT"})
            std::filesystem::remove(kv::Path_DB + f);
    }

    // ---- parameters ----

    void paramsWithoutIniShowDefaultsAndTheExportFolder() {
        dialogs::TfGET_PARAM d;
        d.ensureCreated();
        QCOMPARE(d.windowTitle(), QStringLiteral("Parametry"));
        for (std::size_t i = 0; i < dialogs::WiekLimitCount; ++i) {
            QCOMPARE(d.limitEdits[i]->objectName(), QString::fromUtf8(dialogs::wiekLimits()[i].key));
            QCOMPARE(d.limitEdits[i]->value(), double(dialogs::wiekLimits()[i].def));
            QVERIFY(d.limitEdits[i]->isEnabled());
        }
        QCOMPARE(d.edCSV->text(), QString::fromStdString(exportFolder()));
        QVERIFY(d.edCSV->isReadOnly());
        // Opening the dialog reads the settings but must not create the file.
        QVERIFY(!std::filesystem::exists(ini()));
    }

    void paramsLayoutHasTheRowsHeadingsAndFixedFields() {
        dialogs::TfGET_PARAM d;
        d.ensureCreated();
        auto* group = d.findChild<QGroupBox*>(QStringLiteral("grpPrzedzialy"));
        QVERIFY(group);
        QCOMPARE(group->title(), QStringLiteral("Przedziały wiekowe"));
        auto* grid = qobject_cast<QGridLayout*>(group->layout());
        QVERIFY(grid);
        // An empty grid position gives null here, so a missing widget fails a check and is not
        // dereferenced by the lambda.
        auto cell = [grid](int r, int c) {
            return grid->itemAtPosition(r, c) ? grid->itemAtPosition(r, c)->widget() : nullptr;
        };
        QCOMPARE(qobject_cast<QLabel*>(cell(0, 0))->text(), QStringLiteral("Grupa technologiczna"));
        QCOMPARE(qobject_cast<QLabel*>(cell(0, 1))->text(), QStringLiteral("Wiek od (>)"));
        QCOMPARE(qobject_cast<QLabel*>(cell(0, 2))->text(), QStringLiteral("Wiek do (<=)"));

        // Walk the grid: rows of each block, a separator line between blocks, then the red note.
        int gridRow = 1, block = 0, fixedCount = 0;
        for (const dialogs::ParamRow& r : dialogs::paramRows()) {
            if (r.block != block) {
                QVERIFY(qobject_cast<QFrame*>(cell(gridRow, 0)));
                ++gridRow;
                block = r.block;
            }
            auto* text = qobject_cast<QLineEdit*>(cell(gridRow, 0));
            QVERIFY(text);
            QCOMPARE(text->text(), QString::fromUtf8(r.text));
            QVERIFY(text->isReadOnly());
            for (int c : {1, 2}) {
                const int field = c == 1 ? r.lower : r.upper;
                QWidget* w = cell(gridRow, c);
                if (field >= 0) {
                    // The very same widget is expected, which ties the cell's position to its
                    // index in limitEdits and so to its key.
                    QCOMPARE(w, static_cast<QWidget*>(d.limitEdits[static_cast<std::size_t>(field)]));
                } else {
                    auto* e = qobject_cast<QLineEdit*>(w);
                    QVERIFY(e);
                    QVERIFY(e->text().isEmpty());
                    if (field == dialogs::ParamRow::Fixed) {
                        QVERIFY(!e->isEnabled());
                        ++fixedCount;
                    } else {
                        // The read-only kind is allowed in this one row; it stays enabled, unlike
                        // the fixed cells, yet takes no input.
                        QCOMPARE(QString::fromUtf8(r.text),
                                 QStringLiteral("Dizevirez krów mamek - Opasy do 300kg"));
                        QVERIFY(e->isEnabled());
                        QVERIFY(e->isReadOnly());
                    }
                }
            }
            ++gridRow;
        }
        // The walk takes its expectations from paramRows() itself, so a changed table could still
        // pass it; this count is a check from outside.
        QCOMPARE(fixedCount, 13);
        QVERIFY(qobject_cast<QFrame*>(cell(gridRow++, 0)));
        QCOMPARE(cell(gridRow, 0), static_cast<QWidget*>(d.lblUwaga));
        QCOMPARE(d.lblUwaga->text(), QStringLiteral("Wartości pojawią sie od następnego pobrania danych"));
        QVERIFY(d.lblUwaga->styleSheet().contains(QStringLiteral("red")));
        QCOMPARE(d.btnDomyslne->text(), QStringLiteral("Przywrócenie wartości domyślnych"));
    }

    // On a laptop's 768 pixels the dialog stays within 720 with its frame: the table scrolls
    // when it must, a disabled field looks disabled, and the cancel button reads "Rezygnuj".
    void paramsFitsALaptopScreen() {
        dialogs::TfGET_PARAM d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        drainPosted();
        // 720 less 40 for the frame is 680, and a low screen can only make it smaller.
        QVERIFY(d.heightLimit() <= 680);
        QVERIFY2(d.height() <= d.heightLimit(), qPrintable(QString::number(d.height())));
        QVERIFY(d.scrPrzedzialy->isAncestorOf(d.findChild<QGroupBox*>(QStringLiteral("grpPrzedzialy"))));
        QVERIFY(d.scrPrzedzialy->widgetResizable());
        // Either the whole table shows or it scrolls to its last row.
        QScrollBar* bar = d.scrPrzedzialy->verticalScrollBar();
        // At the end of its travel the bar's value plus one page must reach the table's last
        // pixel: a table of 640 in a view of 500 gives a maximum of 140, and 140 + 500 = 640. A
        // maximum of 0 means nothing to scroll.
        QVERIFY(bar->maximum() == 0 ||
                bar->maximum() + bar->pageStep() >= d.scrPrzedzialy->widget()->height());
        QCOMPARE(d.btnCancel->text(), QStringLiteral("Rezygn&uj"));

        QLineEdit* fixed = nullptr;
        for (auto* e : d.findChildren<QLineEdit*>())
            if (!e->isEnabled()) fixed = e;
        QVERIFY(fixed);
        // Compares the disabled background of a fixed field with the active one of an editable
        // field; equal colours would leave the user no hint.
        QVERIFY(fixed->palette().color(QPalette::Disabled, QPalette::Base) !=
                d.limitEdits[0]->palette().color(QPalette::Active, QPalette::Base));

        // A size kept from a larger screen is cut to this one.
        dialogs::TfGET_PARAM tall;
        tall.ensureCreated();
        // 900 is above what heightLimit() can return, so the window has to be cut when it is
        // shown.
        tall.resize(tall.width(), 900);
        tall.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tall));
        QVERIFY(tall.height() <= tall.heightLimit());
    }

    void paramsCancelWritesNothingAndAcceptWritesAll() {
        onModal([](QWidget* w) {
            auto* d = qobject_cast<dialogs::TfGET_PARAM*>(w);
            d->limitEdits[0]->setValue(9);
            d->btnCancel->click();
        });
        QCOMPARE(dialogs::Show_GET_PARAM(nullptr), int(QDialog::Rejected));
        QVERIFY(!std::filesystem::exists(ini()));

        onModal([](QWidget* w) {
            auto* d = qobject_cast<dialogs::TfGET_PARAM*>(w);
            d->limitEdits[0]->setValue(9);
            // A wrong start folder is answered with an empty text, which leaves the field
            // unchanged and makes the CSV check at the end fail.
            d->chooseFolder = [](QWidget*, const QString& start) {
                // The dialog starts at the field's folder.
                return start == QString::fromStdString(kv::Path_EXPORT) ? QStringLiteral("/srv/csv")
                                                                        : QString();
            };
            d->btnCSV->click();
            d->btnAccept->click();
        });
        QCOMPARE(dialogs::Show_GET_PARAM(nullptr), int(QDialog::Accepted));
        IniFile f(ini());
        QCOMPARE(f.readInteger("WIEK", dialogs::wiekLimits()[0].key, 0), 9);
        QCOMPARE(f.sectionKeys("WIEK").size(), dialogs::WiekLimitCount);
        QCOMPARE(f.readString("PATHS", "CSV"), std::string("/srv/csv/"));
    }

    void paramsRestoreThenCancelLeavesWiekErased() {
        {
            // The braces end this IniFile before the dialog opens the same file through its own.
            IniFile f(ini());
            f.writeInteger("WIEK", "CieletaGrp_Do_150KG_Wiek_Do", 11);
            f.writeString("PATHS", "CSV", "/srv/csv/");
        }
        onModal([this](QWidget* w) {
            auto* d = qobject_cast<dialogs::TfGET_PARAM*>(w);
            // 11 differs from the default 3, which shows that the value came from the file.
            QCOMPARE(
                d->findChild<dialogs::NumberEdit*>(QStringLiteral("CieletaGrp_Do_150KG_Wiek_Do"))->value(),
                11.0);
            m_answers = {QMessageBox::No};
            d->btnDomyslne->click();
            QVERIFY(IniFile(ini()).sectionExists("WIEK"));
            m_answers = {QMessageBox::Yes};
            d->btnDomyslne->click();
            // Erased while the dialog is still open, before anything was accepted.
            QVERIFY(!IniFile(ini()).sectionExists("WIEK"));
            QCOMPARE(
                d->findChild<dialogs::NumberEdit*>(QStringLiteral("CieletaGrp_Do_150KG_Wiek_Do"))->value(),
                3.0);
            // The restore touches the limits alone; the CSV folder is read back as it was.
            QCOMPARE(d->edCSV->text(), QStringLiteral("/srv/csv/"));
            d->btnCancel->click();
        });
        // Cancelling does not undo the restore, as nothing keeps the old values: the section is
        // still missing below.
        QCOMPARE(dialogs::Show_GET_PARAM(nullptr), int(QDialog::Rejected));
        QCOMPARE(m_boxes.size(), std::size_t(2));
        QCOMPARE(m_boxes[0].title, QStringLiteral("Pytanie"));
        QCOMPARE(m_boxes[0].icon, QMessageBox::Question);
        QCOMPARE(m_boxes[0].text,
                 QStringLiteral("Czy przywrócić wartości domyślne? Nie będzie można cofnąć przywrócenia. "));
        IniFile f(ini());
        QVERIFY(!f.sectionExists("WIEK"));
        QCOMPARE(f.readString("PATHS", "CSV"), std::string("/srv/csv/"));
    }

    void paramsChoosingTheExportFolderRemovesTheCsvKey() {
        // A key must exist first, or its removal could not be seen.
        IniFile(ini()).writeString("PATHS", "CSV", "/srv/csv/");
        onModal([](QWidget* w) {
            auto* d = qobject_cast<dialogs::TfGET_PARAM*>(w);
            const QString exp = QString::fromStdString(kv::Path_EXPORT);
            // The folder is handed over without its closing slash. The button's handler adds it,
            // and only then does the text equal the export folder, so that accepting drops the key
            // and the dialog falls back on the default again.
            d->chooseFolder = [exp](QWidget*, const QString&) { return exp.left(exp.size() - 1); };
            d->btnCSV->click();
            d->btnAccept->click();
        });
        QCOMPARE(dialogs::Show_GET_PARAM(nullptr), int(QDialog::Accepted));
        QVERIFY(!IniFile(ini()).valueExists("PATHS", "CSV"));
    }

    // ---- producer detail ----

    void detailAcceptFollowsTheFourMandatoryFields() {
        dialogs::TfGET_KNTRH_DET d;
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        drainPosted();
        QCOMPARE(d.windowTitle(), QStringLiteral("Dane kontrahenta"));
        QCOMPARE(d.grpPodstawowe->title(), QStringLiteral("Dane podstawowe"));
        QCOMPARE(d.edHaslo->echoMode(), QLineEdit::Password);
        // Focus arrives through the event loop, so the check is repeated until it holds or times
        // out.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.edNazwa));
        QVERIFY(!d.acdbZapiszIZamknij->isEnabled());

        TcxObowTextEdit* fields[] = {d.edNazwa, d.edLogin, d.edHaslo, d.edProducent};
        for (int i = 0; i < 4; ++i) {
            fields[i]->setText(QStringLiteral("x"));
            drainPosted();
            // True after the last field alone: with i = 0, 1 and 2 at least one mandatory field is
            // still empty.
            QCOMPARE(d.acdbZapiszIZamknij->isEnabled(), i == 3);
        }
        d.edLogin->clear();
        drainPosted();
        QVERIFY(!d.acdbZapiszIZamknij->isEnabled());
        QCOMPARE(d.btnCancel->text(), QStringLiteral("Zakończ (&u)"));
    }

    // The producer number takes what the main window's field takes: a pasted "PL" and blanks
    // are dropped whole, not cut to nine characters first, and letters are refused.
    void detailProducerNumberTakesDigitsOnly_data() {
        // A row gives the text typed key by key, the text pasted after it and the text expected in
        // the field; an empty entry skips that step.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        QTest::newRow("PL and blanks pasted") << ""
                                              << "PL 012345678"
                                              << "012345678";
        // Typed keys are judged singly: P, L, a and the blank are refused, and 0, 1, 2, 3 remain.
        QTest::newRow("letters typed") << "PL01a2 3"
                                       << ""
                                       << "0123";
        QTest::newRow("tenth digit typed") << "0123456789"
                                           << ""
                                           << "012345678";
        // Without the letters ten digits are left, one too many. A paste is taken whole or not at
        // all, so the field stays empty.
        QTest::newRow("too long pasted") << ""
                                         << "PL0123456789"
                                         << "";
    }
    void detailProducerNumberTakesDigitsOnly() {
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        dialogs::TfGET_KNTRH_DET d;
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        auto* e = d.findChild<QLineEdit*>(QStringLiteral("edProducent"));
        QVERIFY(e);
        e->setFocus();
        if (!typed.isEmpty()) QTest::keyClicks(e, typed);
        if (!pasted.isEmpty()) {
            QApplication::clipboard()->setText(pasted);
            e->paste();
        }
        QCOMPARE(e->text(), after);
        QCOMPARE(d.dane().PRODUCENT, after.toStdString());
    }

    void detailTakesAFortyCharacterPasswordAndRefusesOneItCannotKeep() {
        dialogs::KntrhDane in;
        in.NAZWA = "Ferma";
        in.LOGIN = "jan";
        in.HASLO = "x";
        in.PRODUCENT = "123";
        const QString forty = QStringLiteral("Zażółć gęślą jaźń, 40 znaków: ŁÓDŹ 2027!");
        onModal([this, &forty](QWidget* w) {
            auto* d = qobject_cast<dialogs::TfGET_KNTRH_DET*>(w);
            d->edHaslo->setText(QString(129, QLatin1Char('p')));
            drainPosted();
            d->btnAccept->click();
            QCOMPARE(m_boxes.size(), std::size_t(1));
            // A refused password must leave the dialog open, so that the next attempt can be made
            // in the same window.
            QVERIFY(d->isVisible());
            // Short enough, but with letters the list file cannot hold, so the second check
            // refuses it.
            d->edHaslo->setText(QStringLiteral("Núñez-2027"));
            drainPosted();
            d->btnAccept->click();
            QCOMPARE(m_boxes.size(), std::size_t(2));
            QVERIFY(d->isVisible());
            // Polish letters, blanks and punctuation are accepted at this length, and this third
            // click closes the dialog.
            d->edHaslo->setText(forty);
            d->edPswOd300Do450->setValue(450);
            drainPosted();
            d->btnAccept->click();
        });
        // The record is passed by reference: it supplies the starting values and carries the
        // edited ones back after acceptance.
        QCOMPARE(dialogs::Show_GET_KNTRH_DET(nullptr, in), int(QDialog::Accepted));
        QCOMPARE(m_boxes.size(), std::size_t(2));
        QCOMPARE(m_boxes[0].text, QStringLiteral("Hasło może mieć najwyżej 128 znaków"));
        QCOMPARE(m_boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(m_boxes[1].text,
                 QStringLiteral("Hasło zawiera znaki, których nie można zapisać na liście kontrahentów"));
        QCOMPARE(in.HASLO, forty.toStdString());
        QCOMPARE(in.maksima.DBRST_PSW_OD_300_DO_450, 450);
        QCOMPARE(in.NAZWA, std::string("Ferma"));
    }

    // ---- producer list ----

    void listCommandsAndGrid() {
        dialogs::KntrhList list(kv::Path_DB, "Kx7#qZ");
        dialogs::TfGET_KNTRH_LIST w(list, 0);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        drainPosted();
        QCOMPARE(w.windowTitle(), QStringLiteral("Lista kontrahentów"));
        const QStringList headers = {QStringLiteral("Nazwa"),        QStringLiteral("Login"),
                                     QStringLiteral("PRODUCENT"),    QStringLiteral("DBRST_KRW_MLCZNCH"),
                                     QStringLiteral("<= 150"),       QStringLiteral("> 150 <= 220"),
                                     QStringLiteral("> 220 <= 300"), QStringLiteral("> 300 <= 450"),
                                     QStringLiteral("> 450"),        QStringLiteral("DBRST_KRW_MMK")};
        QCOMPARE(w.mdList->columnCount(), headers.size());
        // Walks the sections in the order of the Column enumeration, so inserting a column there
        // shifts the headings expected here.
        for (int i = 0; i < headers.size(); ++i)
            QCOMPARE(w.mdList->headerData(i, Qt::Horizontal).toString(), headers[i]);
        // The maxima keep their terse headings; the tooltip says what each one is.
        QCOMPARE(w.mdList->headerData(dialogs::KntrhListModel::KrwMlcznch, Qt::Horizontal, Qt::ToolTipRole)
                     .toString(),
                 QStringLiteral("Maksymalna liczba zwierząt – dobrostan krów mlecznych"));
        QCOMPARE(w.mdList->headerData(dialogs::KntrhListModel::Psw150_220, Qt::Horizontal, Qt::ToolTipRole)
                     .toString(),
                 QStringLiteral("Maksymalna liczba zwierząt – dobrostan opasów, waga od 150 kg do 220 kg"));
        QCOMPARE(
            w.mdList->headerData(dialogs::KntrhListModel::KrwMmk, Qt::Horizontal, Qt::ToolTipRole).toString(),
            QStringLiteral("Maksymalna liczba zwierząt – dobrostan krów mamek"));
        QCOMPARE(w.cxGrid1->horizontalHeader()->sectionResizeMode(dialogs::KntrhListModel::Nazwa),
                 QHeaderView::Stretch);
        QCOMPARE(w.acdbNowy->text(), QStringLiteral("Nowy"));
        QCOMPARE(w.acdbNowy->toolTip(), QStringLiteral("Dodaj nowy rekord"));
        QCOMPARE(w.acdbNowy->shortcut(), QKeySequence(Qt::Key_Insert));
        QCOMPARE(w.acdbEdycja_Edycja->text(), QStringLiteral("Edycja"));
        QCOMPARE(w.acdbEdycja_Edycja->toolTip(), QStringLiteral("Edycja danych"));
        QCOMPARE(w.acdbUsun->text(), QStringLiteral("Usuń"));
        QCOMPARE(w.acdbUsun->toolTip(), QStringLiteral("Usuń bieżący rekord"));
        QCOMPARE(w.acdbUsun->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.cxGrid1));

        // Empty list: only "Nowy".
        QVERIFY(w.acdbNowy->isEnabled());
        QVERIFY(!w.acdbEdycja_Edycja->isEnabled());
        QVERIFY(!w.acdbUsun->isEnabled());

        // Stands in for the detail dialog: it fills the record as the user would and reports
        // acceptance, so no second window opens.
        w.showDetail = [](QWidget*, dialogs::KntrhDane& d) {
            d.NAZWA = "Zagroda";
            d.LOGIN = "z1";
            d.HASLO = "tajne1";
            d.PRODUCENT = "111";
            d.maksima.DBRST_KRW_MLCZNCH = 1234;
            return int(QDialog::Accepted);
        };
        w.acdbNowy->trigger();
        w.showDetail = [](QWidget*, dialogs::KntrhDane& d) {
            d.NAZWA = "Agro";
            d.HASLO = "tajne2";
            d.LOGIN = "a2";
            d.PRODUCENT = "222";
            return int(QDialog::Accepted);
        };
        w.acdbNowy->trigger();
        QCOMPARE(w.mdList->rowCount(), 2);
        // Sorted by name; the new entry is focused.
        QCOMPARE(w.mdList->data(w.mdList->index(0, 0)).toString(), QStringLiteral("Agro"));
        // Ids follow the order of adding, rows the order of names: Agro was added second, so it
        // has id 2 but sits in row 0.
        QCOMPARE(w.current()->ID, 2);
        QVERIFY(w.acdbEdycja_Edycja->isEnabled());
        QVERIFY(w.acdbUsun->isEnabled());
        QCOMPARE(w.mdList->data(w.mdList->index(1, dialogs::KntrhListModel::KrwMlcznch)).toInt(), 1234);

        // Edit sees the password unscrambled.
        std::string seen;
        // The callback keeps a reference to seen, so seen must outlive the trigger below.
        w.showDetail = [&seen](QWidget*, dialogs::KntrhDane& d) {
            seen = d.HASLO;
            d.LOGIN = "a3";
            return int(QDialog::Accepted);
        };
        w.acdbEdycja_Edycja->trigger();
        QCOMPARE(seen, std::string("tajne2"));
        QCOMPARE(w.current()->ID, 2);
        QCOMPARE(w.current()->LOGIN, std::string("a3"));

        // Delete both; the list ends empty with Edycja and Usuń disabled.
        m_answers = {QMessageBox::Yes, QMessageBox::Yes};
        // Each run takes one prepared Yes. The second needs no new selection, as the focus passes
        // to the entry that is left.
        w.acdbUsun->trigger();
        w.acdbUsun->trigger();
        QCOMPARE(w.mdList->rowCount(), 0);
        // Deleting the last entry empties the file but does not remove it.
        QCOMPARE(std::filesystem::file_size(kv::Path_DB + "KNTRH_V002.DAT"), std::uintmax_t(0));
        QVERIFY(!w.acdbEdycja_Edycja->isEnabled());
        QVERIFY(!w.acdbUsun->isEnabled());
        QCOMPARE(m_boxes.size(), std::size_t(2));
        QCOMPARE(m_boxes[0].text, QStringLiteral("Czy usunąć producenta „Agro”?"));
    }

    void listAcceptReturnsTheEntryAndReopensOnIt() {
        dialogs::KntrhList list(kv::Path_DB, "Kx7#qZ");
        // Added out of name order on purpose: Bzik gets id 1, Alfa 2 and Celina 3, while the grid
        // shows Alfa, Bzik, Celina.
        for (const char* name : {"Bzik", "Alfa", "Celina"}) {
            dialogs::KntrhDane d;
            d.NAZWA = name;
            d.LOGIN = std::string("l_") + name;
            d.HASLO = std::string("h_") + name;
            d.PRODUCENT = "PR";
            kv::test::RecordingUi ui;
            list.add(d, ui);
        }
        dialogs::KntrhWybor wybor;  // nothing remembered: the first entry by name is focused
        onModal([](QWidget* w) {
            auto* l = qobject_cast<dialogs::TfGET_KNTRH_LIST*>(w);
            QCOMPARE(l->current()->NAZWA, std::string("Alfa"));
            l->cxGrid1->setCurrentIndex(l->mdList->index(2, 0));
            l->btnAccept->click();
        });
        QCOMPARE(dialogs::Show_GET_KNTRH_LIST(nullptr, wybor, list), int(QDialog::Accepted));
        QCOMPARE(wybor.ID, 3);
        QCOMPARE(wybor.NAZWA, QStringLiteral("Celina"));
        QCOMPARE(wybor.LOGIN, QStringLiteral("l_Celina"));
        QCOMPARE(wybor.HASLO, QStringLiteral("h_Celina"));
        QCOMPARE(wybor.PRODUCENT, QStringLiteral("PR"));

        onModal([](QWidget* w) {
            auto* l = qobject_cast<dialogs::TfGET_KNTRH_LIST*>(w);
            // The first round left 3 in wybor.ID, so Celina is focused and not Alfa, the first by
            // name.
            QCOMPARE(l->current()->ID, 3);
            l->btnCancel->click();
        });
        // A copy goes in, so that it can be compared with the untouched original after the cancel.
        dialogs::KntrhWybor kept = wybor;
        QCOMPARE(dialogs::Show_GET_KNTRH_LIST(nullptr, kept, list), int(QDialog::Rejected));
        QCOMPARE(kept.HASLO, wybor.HASLO);
    }

    void listReportsADamagedFileAndShowsItsWholeRecords() {
        dialogs::KntrhList list(kv::Path_DB, "Kx7#qZ");
        dialogs::KntrhDane d;
        d.NAZWA = "Jedyny";
        d.HASLO = "h";
        kv::test::RecordingUi ui;
        list.add(d, ui);
        // Three stray bytes after a whole record make an incomplete second one. The temporary
        // stream is closed at the end of the statement, so the bytes are in the file before the
        // window reads it.
        std::ofstream(kv::Path_DB + "KNTRH_V002.DAT", std::ios::app | std::ios::binary) << "abc";
        dialogs::TfGET_KNTRH_LIST w(list, 0);
        w.ensureCreated();
        QCOMPARE(w.mdList->rowCount(), 1);
        QCOMPARE(m_boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes[0].title, QStringLiteral("Błąd"));
        QCOMPARE(m_boxes[0].text, QStringLiteral("Uszkodzony plik listy kontrahentów: ") +
                                      QString::fromStdString(kv::Path_DB + "KNTRH_V002.DAT"));
    }

    // An entry stored with letters in its number before the dialog refused them is marked and
    // says why; a sound one is not.
    void listMarksANumberThatIsNotDigitsOnly() {
        dialogs::KntrhList list(kv::Path_DB, "Kx7#qZ");
        kv::test::RecordingUi ui;
        dialogs::KntrhDane d;
        d.LOGIN = "l";
        d.HASLO = "h";
        d.NAZWA = "Dobry";
        d.PRODUCENT = "012345678";
        list.add(d, ui);
        d.NAZWA = "Stary";
        // Added through the list itself and not the detail dialog, which would have refused the
        // letters.
        d.PRODUCENT = "PL 012345";
        list.add(d, ui);
        dialogs::TfGET_KNTRH_LIST w(list, 0);
        w.ensureCreated();
        auto* grid = w.findChild<QTableView*>(QStringLiteral("cxGrid1"));
        QVERIFY(grid);
        QAbstractItemModel* m = grid->model();
        QCOMPARE(m->rowCount(), 2);
        // Dobry sorts before Stary, which gives the sound entry row 0 and the other row 1.
        const QModelIndex good = m->index(0, dialogs::KntrhListModel::Producent);
        const QModelIndex old = m->index(1, dialogs::KntrhListModel::Producent);
        QCOMPARE(m->data(old).toString(), QStringLiteral("PL 012345"));
        QVERIFY(!m->data(old, Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(m->data(old, Qt::ToolTipRole)
                    .toString()
                    .startsWith(QStringLiteral("Numer producenta zawiera znaki inne niż cyfry")));
        QVERIFY(m->data(good, Qt::DecorationRole).isNull());
        QVERIFY(m->data(good, Qt::ToolTipRole).isNull());
    }

    // ---- about ----

    void aboutShowsSupportAndVersion() {
        // Written before the window is built, because its constructor reads the contact.
        IniFile(ini()).writeString("SUPPORT", "Contact", "serwis@example.pl");
        FileVersion v;
        v.major = 1, v.minor = 2, v.release = 3, v.build = 4;
        dialogs::VersionFlags flags;
        flags.debug = true;
        flags.preRelease = true;
        dialogs::TfO_Programie w(nullptr, v, flags);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        drainPosted();
        QCOMPARE(w.windowTitle(), QStringLiteral("O programie"));
        QCOMPARE(w.lblPomoc->text(), QStringLiteral("Pomoc techniczna: "));
        QCOMPARE(w.lblKontakt->text(), QStringLiteral("serwis@example.pl"));
        QVERIFY(w.lblKontakt->styleSheet().contains(QStringLiteral("blue")));
        QCOMPARE(w.lblWersja->text(), QStringLiteral("Ver.: 1.2.3.4 [Dedug, PreRelease]"));
        QCOMPARE(w.lblWersja->font().pointSize(), 16);
        // Equal limits mean a fixed size, which FormShow sets after the version text is in place.
        QCOMPARE(w.minimumSize(), w.maximumSize());
    }

    // The about window opens centred over the window it was opened from.
    void aboutOpensCentredOverItsOwner() {
        QWidget owner;
        // Wholly on the screen (or the dialog would rightly be moved back inside it), off its centre.
        const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
        // On a screen of 1920 by 1080 starting at 0,0 this gives 1440 by 810 at 20,20, with its
        // centre near 740,425. The screen's own centre is near 960,540, far enough off to tell the
        // two ways of centring apart.
        owner.setGeometry(avail.x() + 20, avail.y() + 20, avail.width() * 3 / 4, avail.height() * 3 / 4);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QPoint centre;
        onModal([&](QWidget* d) {
            drainPosted();
            // Taken while the window is open, as it is gone once Show_O_Programie returns.
            centre = d->frameGeometry().center();
            d->close();
        });
        dialogs::Show_O_Programie(&owner);
        const QPoint expected = owner.frameGeometry().center();
        // Within a title bar: the frame is known only once the window is shown (Windows).
        QVERIFY2((centre - expected).manhattanLength() <= 24,
                 qPrintable(QStringLiteral("%1,%2 instead of %3,%4")
                                .arg(centre.x())
                                .arg(centre.y())
                                .arg(expected.x())
                                .arg(expected.y())));
    }
};

// Supplies main() with a QApplication and runs the private slots as tests. The moc file has to be
// included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(DialogsGuiTest)
#include "DialogsGuiTest.moc"
