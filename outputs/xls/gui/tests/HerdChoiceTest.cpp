/*
 * Drives the herd-choice dialog and the two toolbar exports with simulated clicks and keys. Tests
 * that only inspect the dialog show it without blocking, while those that go through exec() queue
 * a zero timer beforehand, which answers the dialog from inside its own event loop. The export
 * tests write real workbooks into temporary folders and record messages, opened files and folder
 * requests instead of reaching the desktop.
 */
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "framework/core/Utf8Path.h"
#include "framework/gui/FwLook.h"
#include "framework/gui/WindowUserInterface.h"
#include "framework/gui/tests/TestSupport.h"
#include "outputs/xls/gui/ExportCommands.h"
#include "outputs/xls/gui/TfGET_CO_EXP_WYDR.h"
#include "standin/testsupport/RecordingUi.h"

using namespace kv;

namespace {

using kv::test::RecordingUi;

// Only the texts of the recorded messages, in the order they were shown; titles and icons are
// dropped.
QStringList messageTexts(const RecordingUi& ui) {
    QStringList texts;
    for (const RecordingUi::Entry& m : ui.messages) texts << QString::fromStdString(m.text);
    return texts;
}

// Must be called before the code that opens the dialog: exec() blocks, and the queued timer fires
// once its event loop runs. If another window or none is modal then, the check fails instead of
// clicking a wrong button.
void answerDialog(bool accept) {
    QTimer::singleShot(0, [accept] {
        auto* dlg = qobject_cast<xls::TfGET_CO_EXP_WYDR*>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        (accept ? dlg->btnAccept : dlg->btnCancel)->click();
    });
}

// The field's final colours come from an event posted by the show and from a zero timer behind it,
// so a test that looks at the dialog has to let both run first.
void openAndSettle(xls::TfGET_CO_EXP_WYDR& dlg) {
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    kvtest::drainPosted();
}

}  // namespace

class TestHerdChoice : public QObject {
    Q_OBJECT
  private:
    // A member, so that the folder outlives the single tests and is removed with the test object.
    QTemporaryDir m_dir;

  private Q_SLOTS:
    void initTestCase() { kvtest::setUpProgram(m_dir); }

    // The opening state has to be acceptable as it stands: the field is empty but not mandatory,
    // so the accept button is enabled and one click gives "ALL".
    void opensOnTheTotalWithEveryHerd() {
        xls::TfGET_CO_EXP_WYDR dlg;
        openAndSettle(dlg);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Zakres dat"));
        QCOMPARE(dlg.dxLayoutGroup1->title(), QStringLiteral("Dane podstawowe"));
        QCOMPARE(dlg.cxCheckBox1->text(), QStringLiteral("Ogółem wraz z poszczególnymi stadami"));
        QVERIFY(dlg.cxCheckBox1->isChecked());
        QCOMPARE(dlg.lblStado->text(), QStringLiteral("Stado (\"000\" oznacza ogółem)"));
        QVERIFY(!dlg.cxTextEdit1->isEnabled());
        QVERIFY(!dlg.lblStado->isEnabled());
        QCOMPARE(dlg.cxTextEdit1->Moje_Obowiazk(), TObowType::otNone);
        QVERIFY(dlg.btnAccept->isEnabled());
        QCOMPARE(dlg.herdChoice(), std::string("ALL"));
        dlg.btnAccept->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    // The field for the herd code looks disabled while it is: its ground is not the ground of
    // an editor that takes input.
    void disabledHerdFieldLooksDisabled() {
        xls::TfGET_CO_EXP_WYDR dlg;
        openAndSettle(dlg);
        QVERIFY(!dlg.cxTextEdit1->isEnabled());
        // Six pixels in from the right edge at half height. The field is empty in both grabs, so
        // the pixel shows the ground and no text.
        const QPoint inside(dlg.cxTextEdit1->width() - 6, dlg.cxTextEdit1->height() / 2);
        const QColor disabled = dlg.cxTextEdit1->grab().toImage().pixelColor(inside);
        // Not white, the ground of an editor that takes input.
        QVERIFY2(disabled != QColor(Qt::white), qPrintable(disabled.name()));
        // Clicks near the left edge, on the box itself: a check box reacts only over its indicator
        // and label, and the middle of a wide widget can lie beyond them.
        QTest::mouseClick(dlg.cxCheckBox1, Qt::LeftButton, {}, QPoint(5, dlg.cxCheckBox1->height() / 2));
        QVERIFY(dlg.cxTextEdit1->isEnabled());
        QVERIFY(dlg.cxTextEdit1->grab().toImage().pixelColor(inside) != disabled);
    }

    // Clearing the box makes the code mandatory: accepting waits for a code, which is returned
    // as typed; checking the box again drops the block at once, even with the field empty.
    void clearedBoxNeedsACode() {
        xls::TfGET_CO_EXP_WYDR dlg;
        openAndSettle(dlg);
        QTest::mouseClick(dlg.cxCheckBox1, Qt::LeftButton, {}, QPoint(5, dlg.cxCheckBox1->height() / 2));
        QVERIFY(!dlg.cxCheckBox1->isChecked());
        QVERIFY(dlg.cxTextEdit1->isEnabled());
        QVERIFY(dlg.lblStado->isEnabled());
        QCOMPARE(dlg.cxTextEdit1->Moje_Obowiazk(), TObowType::otObow);
        // The blocking state and the accept button are read only after the posted events have been
        // handled, here and after each later change.
        kvtest::drainPosted();
        QVERIFY(dlg.SaveControler1->isBlocking(dlg.cxTextEdit1));
        QVERIFY(!dlg.btnAccept->isEnabled());

        // The leading blank is typed on purpose: it satisfies the mandatory field and must come
        // back untrimmed.
        QTest::keyClicks(dlg.cxTextEdit1, QStringLiteral(" 001"));
        kvtest::drainPosted();
        QVERIFY(dlg.btnAccept->isEnabled());
        QCOMPARE(dlg.herdChoice(), std::string(" 001"));

        // Emptying the field blocks the accept again, which sets up the case where the box is
        // checked over an empty mandatory field.
        dlg.cxTextEdit1->clear();
        kvtest::drainPosted();
        QVERIFY(!dlg.btnAccept->isEnabled());
        dlg.cxCheckBox1->click();
        kvtest::drainPosted();
        QVERIFY(!dlg.cxTextEdit1->isEnabled());
        QCOMPARE(dlg.cxTextEdit1->Moje_Obowiazk(), TObowType::otNone);
        QVERIFY(!dlg.SaveControler1->isBlocking(dlg.cxTextEdit1));
        QVERIFY(dlg.btnAccept->isEnabled());
        QCOMPARE(dlg.herdChoice(), std::string("ALL"));
    }

    // The same string goes through both calls: the cancelled one must leave "unchanged" in it, the
    // accepted one replaces it with "002".
    void showReturnsTheChoiceOnlyWhenAccepted() {
        std::string choice = "unchanged";
        // Queued before the call below, which does not return until the dialog closes.
        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<xls::TfGET_CO_EXP_WYDR*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            dlg->btnCancel->click();
        });
        QCOMPARE(xls::Show_GET_CO_EXP_WYDR(nullptr, choice), int(QDialog::Rejected));
        QCOMPARE(choice, std::string("unchanged"));

        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<xls::TfGET_CO_EXP_WYDR*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            // Clearing the box has to come first, since it enables the field that then takes the
            // keys. The drain before the accept lets the button become enabled; a click on a
            // disabled button does nothing.
            dlg->cxCheckBox1->click();
            QTest::keyClicks(dlg->cxTextEdit1, QStringLiteral("002"));
            kvtest::drainPosted();
            dlg->btnAccept->click();
        });
        QCOMPARE(xls::Show_GET_CO_EXP_WYDR(nullptr, choice), int(QDialog::Accepted));
        QCOMPARE(choice, std::string("002"));
    }

    // The toolbar export asks first; cancelling writes nothing, accepting writes the workbook
    // and a Yes to the question opens it. With nothing downloaded it says so without asking.
    void toolbarExportAsksForTheHerdFirst() {
        QTemporaryDir out;
        core::ResultTables tables;
        xls::ExportOptions options;
        options.folder = out.path().toStdString();
        options.producer = "123";
        std::vector<std::string> opened;
        // Replaces the desktop's opening of the file, so that the test only notes the path.
        options.openFile = [&](const std::string& p) { opened.push_back(p); };
        RecordingUi ui;
        ui.answer = true;

        // Shows whether a dialog came up at all. Should one appear against expectation, the timer
        // accepts it, so the test fails on `asked` and does not hang.
        bool asked = false;
        QTimer::singleShot(0, [&asked] {
            if (auto* dlg = qobject_cast<xls::TfGET_CO_EXP_WYDR*>(QApplication::activeModalWidget())) {
                asked = true;
                dlg->btnAccept->click();
            }
        });
        QVERIFY(!xls::runAnimalWorkbookExport(nullptr, tables, options, ui));
        // With no dialog there was no event loop to fire the timer. It has to run now, before
        // `asked` is read and before a later dialog could be accepted by it.
        kvtest::drainPosted();
        QVERIFY(!asked);
        QCOMPARE(messageTexts(ui), QStringList{QStringLiteral("Brak danych do eksportu")});
        QVERIFY(std::filesystem::is_empty(kv::pathFromUtf8(out.path().toStdString())));
        // Emptied so that the check after the cancelled export sees only messages of that run.
        ui.messages.clear();

        {
            // One animal in the total table is enough for the exports to have data. The block ends
            // the writable scope before they read the tables.
            core::MemTable& total = tables.mdRZ00();
            core::WritableScope writable(tables, total);
            total.append();
            total.setString(core::fld::NumerIdentyfikacyjny, "PL001");
            total.post();
        }
        // Cancelling gives no path, no message and no file.
        answerDialog(false);
        QVERIFY(!xls::runGroupWorkbookExport(nullptr, tables, options, ui));
        QVERIFY(ui.messages.empty());
        QVERIFY(std::filesystem::is_empty(kv::pathFromUtf8(out.path().toStdString())));

        answerDialog(true);
        const auto path = xls::runAnimalWorkbookExport(nullptr, tables, options, ui);
        QVERIFY(path.has_value());
        QVERIFY(std::filesystem::exists(kv::pathFromUtf8(*path)));
        QCOMPARE(messageTexts(ui), QStringList{QString::fromStdString("Zapisano do: " + *path)});
        // The question was answered with Yes through `ui.answer`, so exactly the written path is
        // handed on, once.
        QCOMPARE(opened, std::vector<std::string>{*path});
    }

    // Through the window's boxes the notice names the whole path of the workbook and offers its
    // folder, which the system may hide (ProgramData); the question to open the file follows.
    void windowNoticeOffersTheFolder() {
        QTemporaryDir out;
        core::ResultTables tables;
        {
            core::MemTable& total = tables.mdRZ00();
            core::WritableScope writable(tables, total);
            total.append();
            total.setString(core::fld::NumerIdentyfikacyjny, "PL001");
            total.post();
        }
        xls::ExportOptions options;
        options.folder = out.path().toStdString();
        options.producer = "123";
        options.openFile = [](const std::string&) {};
        struct Box {
            QString text;
            QMessageBox::StandardButtons buttons;
        };
        QList<Box> boxes;
        // Stands in for the message boxes: it presses Open where that button is offered, which is
        // the notice, and No elsewhere, so the workbook is not opened.
        setMessageBoxHook([&](QWidget*, QMessageBox::Icon, const QString&, const QString& text,
                              QMessageBox::StandardButtons buttons) {
            boxes.append({text, buttons});
            return buttons.testFlag(QMessageBox::Open) ? QMessageBox::Open : QMessageBox::No;
        });
        WindowUserInterface ui;
        QStringList folders;
        answerDialog(true);
        const auto path = xls::runGroupWorkbookExport(nullptr, tables, options, ui,
                                                      [&](const QString& file) { folders << file; });
        // The hook refers to the local `boxes`, so it is removed before the checks, any of which
        // may leave the function early.
        setMessageBoxHook({});
        QVERIFY(path.has_value());
        // The notice shows the absolute path with the system's separators, whereas the folder
        // callback gets the path just as the export returned it.
        const QString file =
            QDir::toNativeSeparators(QFileInfo(QString::fromStdString(*path)).absoluteFilePath());
        // The order matters: first the notice with its Open button, then the question about
        // opening the file.
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].text, QStringLiteral("Zapisano do: ") + file);
        QVERIFY(boxes[0].buttons.testFlag(QMessageBox::Open));
        QCOMPARE(boxes[1].text, QStringLiteral("Czy otworzyć stworzony plik?"));
        QCOMPARE(folders, QStringList{QString::fromStdString(*path)});
    }
};

QTEST_MAIN(TestHerdChoice)
#include "HerdChoiceTest.moc"
