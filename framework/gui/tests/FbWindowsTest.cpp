/*
 * Tests the framework's windows through small sample classes: layout, keys, save rules, stored
 * placement, the flicker aid, message boxes and the start window. Tests show a real window, send
 * it simulated input and compare widget geometry, recorded boxes or stored settings. The init slot
 * sets the program up in a temporary folder and deletes store.ini, because windows of one class
 * share their stored placement and would otherwise affect later tests. Where a dialog runs
 * modally, the input is queued with a timer before exec.
 */
#include <QFormLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "framework/core/AppPaths.h"
#include "framework/core/IniFile.h"
#include "framework/gui/TfbGET.h"
#include "framework/gui/TfbPLUGIN_FORM.h"
#include "framework/gui/TfwStartForm.h"
#include "framework/gui/WindowUserInterface.h"
#include "framework/gui/tests/TestSupport.h"

using namespace kv;

namespace {

// A dialog as the other windows build them: widgets in the content area, Q_OBJECT for its name.
class TfSampleDlg final : public TfbGET {
    Q_OBJECT
  public:
    explicit TfSampleDlg(QWidget* parent = nullptr) : TfbGET(parent) {
        // Ctrl+T and the update-count error show this name, while stored placement uses the class
        // name TfSampleDlg.
        setObjectName(QStringLiteral("fSampleDlg"));
        setWindowTitle(QStringLiteral("Przykład"));
        // The design size, expected again by placementStoredAndRestored when restoring is switched
        // off.
        resize(400, 300);
        auto* form = new QFormLayout(contentArea());
        edName = new QLineEdit(contentArea());
        edName->setObjectName(QStringLiteral("edName"));
        edOther = new QLineEdit(contentArea());
        // The name is stored as ActiveControl on closing and leads the focus back to this field.
        edOther->setObjectName(QStringLiteral("edOther"));
        form->addRow(QStringLiteral("Nazwa"), edName);
        form->addRow(QStringLiteral("Inne"), edOther);
    }
    QLineEdit* edName;
    QLineEdit* edOther;
    int creations = 0;
    int shows = 0;

  protected:
    void FormCreate() override {
        // The base version runs first, so the counter rises only after the framework's own work is
        // done.
        TfbGET::FormCreate();
        ++creations;
    }
    void FormShow() override {
        TfbGET::FormShow();
        ++shows;
    }
};

// An owner window whose own save fails, counting how often it is asked.
class TfOwnerForm final : public TfbFORM {
  public:
    int asked = 0;
    // Failing on purpose makes the refusal visible in the child's result, and the counter shows
    // whether the owner was asked at all.
    bool DataSave(bool) override {
        ++asked;
        return false;
    }
};

}  // namespace

class TestFbWindows : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir m_dir;

  private Q_SLOTS:
    void init() {
        QVERIFY(m_dir.isValid());
        kvtest::setUpProgram(m_dir);
        // Without this, a size left by an earlier test would replace the 400 by 300 that others
        // rely on.
        QFile::remove(m_dir.filePath(QStringLiteral("store.ini")));
    }

    void getDialogLayout() {
        TfSampleDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Showing the window must run FormCreate and FormShow once each.
        QCOMPARE(dlg.creations, 1);
        QCOMPARE(dlg.shows, 1);

        QVERIFY(dlg.pnlBottom->isVisible());
        QCOMPARE(dlg.pnlBottom->height(), 31);
        QCOMPARE(dlg.btnAccept->text(), QStringLiteral("&Akceptuj"));
        // Nothing mandatory: saving is allowed from the start.
        QCOMPARE(dlg.btnCancel->text(), QStringLiteral("Rezygn&uj"));
        QVERIFY(dlg.btnAccept->isDefault());
        QCOMPARE(dlg.btnAccept->size(), QSize(130, 25));
        QCOMPARE(dlg.btnCancel->size(), QSize(90, 25));
        // Cancel 5 pixels from the right edge of the inner panel, accept 5 pixels left of cancel.
        const int inner = dlg.pnlBottom_Inside->width();
        QCOMPARE(inner, dlg.width());
        // QRect::right() is left + width - 1, hence the + 1. For an inner width of 400 the cancel
        // button spans 305 to 395 and the accept button 170 to 300.
        QCOMPARE(dlg.btnCancel->geometry().right() + 1, inner - 5);
        QCOMPARE(dlg.btnAccept->geometry().right() + 1, dlg.btnCancel->x() - 5);
        QCOMPARE(dlg.btnAccept->y(), dlg.btnCancel->y());

        // The buttons follow a resize.
        dlg.resize(600, 300);
        // The new width arrives with the layout pass, so it is polled. Cancel then ends at 595 and
        // starts at 505, which puts the end of accept at 500.
        QTRY_COMPARE(dlg.pnlBottom_Inside->width(), 600);
        QCOMPARE(dlg.btnCancel->geometry().right() + 1, 595);
        QCOMPARE(dlg.btnAccept->geometry().right() + 1, dlg.btnCancel->x() - 5);

        // Centred on the screen.
        const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
        TfSampleDlg second;
        // Creates the window without showing it, so the centring must already be done at this
        // stage.
        second.ensureCreated();
        // One pixel of slack allows for the rounding of centres in integer rectangles.
        QVERIFY(qAbs(second.geometry().center().x() - avail.center().x()) <= 1);
        QVERIFY(qAbs(second.geometry().center().y() - avail.center().y()) <= 1);

        // The status bar: 50 and 135 pixels, the version in the second panel.
        QVERIFY(dlg.ribbonStatusBar());
        QCOMPARE(dlg.statusPanel(0)->width(), 50);
        QCOMPARE(dlg.statusPanel(1)->width(), 135);
        QCOMPARE(dlg.statusPanel(1)->text(), QStringLiteral("Wer. prog. ") + qs(Get_MAIN_Version_Full()));
        QVERIFY(dlg.BarMainStatusBar->isVisible());
        QVERIFY(dlg.ribbonStatusBar()->geometry().top() >= dlg.pnlBottom->geometry().bottom());
    }

    // One row for each way to close the dialog, paired with the result that exec must return.
    void acceptAndCancelResults_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("accept button") << "accept" << int(QDialog::Accepted);
        QTest::newRow("cancel button") << "cancel" << int(QDialog::Rejected);
        QTest::newRow("Esc") << "esc" << int(QDialog::Rejected);
        QTest::newRow("accept action") << "action" << int(QDialog::Accepted);
    }
    void acceptAndCancelResults() {
        QFETCH(QString, how);
        QFETCH(int, result);
        TfSampleDlg dlg;
        // exec blocks until the dialog closes, so the input is queued beforehand and runs inside
        // the dialog's own event loop. The captured locals outlive it because exec returns in this
        // same function.
        QTimer::singleShot(0, &dlg, [&] {
            if (how == u"accept")
                QTest::mouseClick(dlg.btnAccept, Qt::LeftButton);
            else if (how == u"cancel")
                QTest::mouseClick(dlg.btnCancel, Qt::LeftButton);
            else if (how == u"esc")
                QTest::keyClick(dlg.edName, Qt::Key_Escape);
            else
                dlg.acdbZapiszIZamknij->trigger();
        });
        QCOMPARE(dlg.exec(), result);
        QVERIFY(!dlg.isVisible());
    }

    void enterPressesOnlyTheVisibleAcceptButton() {
        {
            TfSampleDlg dlg;
            // With the bottom panel visible, Enter in an editor accepts the dialog.
            QTimer::singleShot(0, &dlg, [&] { QTest::keyClick(dlg.edName, Qt::Key_Return); });
            QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        }
        // A window without the bottom panel (the main window): Enter in an editor presses nothing.
        TfSampleDlg dlg;
        // QDialog can pass Enter on to an auto-default push button, so an unrelated button is
        // added to show that it is not pressed.
        auto* command = new QPushButton(QStringLiteral("Pobieranie danych"), dlg.contentArea());
        dlg.contentArea()->layout()->addWidget(command);
        int pressed = 0;
        connect(command, &QPushButton::clicked, [&] { ++pressed; });
        // Hides the accept button along with its panel, which leaves Enter with nothing to
        // trigger.
        dlg.SetPanelBottom(false);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.edName->setFocus();
        QTest::keyClick(dlg.edName, Qt::Key_Return);
        QCOMPARE(pressed, 0);
        // The window must also stay open: Enter may not accept it through the hidden button.
        QVERIFY(dlg.isVisible());
    }

    void escClosesEveryFrameworkWindow() {
        TfbPLUGIN_FORM w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Sent to the window itself, as this one has no editor to receive the key.
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    void ctrlTShowsTheActiveWindowName() {
        kvtest::MessageRecorder rec;
        TfSampleDlg dlg;
        dlg.show();
        dlg.activateWindow();
        // The box names the active window, so activation must be complete before the key is sent.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QTest::keyClick(dlg.edName, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(rec.boxes.size(), 1);
        QCOMPARE(rec.boxes[0].title, QStringLiteral("Informacja"));
        QCOMPARE(rec.boxes[0].text, QStringLiteral("fSampleDlg"));
        QCOMPARE(rec.boxes[0].icon, QMessageBox::Information);
    }

    void canSaveCloseCaptions() {
        TfSampleDlg dlg;
        dlg.ensureCreated();
        // Refusing to save changes the cancel caption and disables the accept button and the four
        // save actions together; passing true brings them back.
        dlg.SetCanSaveClose(false);
        QCOMPARE(dlg.btnCancel->text(), QStringLiteral("Zakończ (&u)"));
        for (QAction* a :
             {dlg.acdbZapiszIZamknij, dlg.acdbZapisz, dlg.acdbZapiszIPoprzedni, dlg.acdbZapiszINastepny})
            QVERIFY(!a->isEnabled());
        QVERIFY(!dlg.btnAccept->isEnabled());
        dlg.SetCanSaveClose(true);
        QCOMPARE(dlg.btnCancel->text(), QStringLiteral("Rezygn&uj"));
        QVERIFY(dlg.btnAccept->isEnabled());
        QVERIFY(dlg.acdbZapiszINastepny->isEnabled());
    }

    // The first two rows differ only in the child's flag and expect the same outcome, so the
    // owner's flag decides. In the third row the owner is not asked, and the child's save succeeds
    // on its own.
    void dataSaveFollowsTheOwnersWish_data() {
        QTest::addColumn<bool>("ownerWantsSave");
        QTest::addColumn<bool>("childSaveIfOwner");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("asked");
        QTest::newRow("owner asks") << true << true << false << 1;
        QTest::newRow("owner asks, child flag off") << true << false << false << 1;
        QTest::newRow("owner does not ask") << false << true << true << 0;
    }

    void dataSaveFollowsTheOwnersWish() {
        QFETCH(bool, ownerWantsSave);
        QFETCH(bool, childSaveIfOwner);
        QFETCH(bool, result);
        QFETCH(int, asked);
        TfOwnerForm owner;
        owner.SetSaveifOwner(ownerWantsSave);
        // The child belongs to owner through Qt's parent link and is deleted with it, so it needs
        // no delete here.
        auto* child = new TfSampleDlg(&owner);
        child->SetSaveifOwner(childSaveIfOwner);
        // With ownerWantsSave true the child asks the owner once, gets false and returns it; with
        // false the count stays 0 and the result is true.
        QCOMPARE(child->DataSave(true), result);
        QCOMPARE(owner.asked, asked);
        // Without a framework owner there is nothing to save first.
        TfSampleDlg alone;
        QVERIFY(alone.DataSave(true));
    }

    void unbalancedEndUpdateShowsTheErrorOnce() {
        kvtest::MessageRecorder rec;
        TfSampleDlg dlg;
        dlg.BF_BeginUpdate();
        dlg.BF_BeginUpdate();
        QVERIFY(dlg.BF_IsUpdating());
        dlg.BF_EndUpdate();
        // Two begins and two ends bring the count from 2 back to 0, which is still balanced and
        // shows no box.
        dlg.BF_EndUpdate();
        QVERIFY(rec.boxes.isEmpty());
        QVERIFY(!dlg.BF_IsUpdating());
        dlg.BF_EndUpdate();
        QCOMPARE(rec.boxes.size(), 1);
        QCOMPARE(rec.boxes[0].title, QStringLiteral("Bład..."));
        QCOMPARE(rec.boxes[0].text, QStringLiteral("fSampleDlg: Błąd wewnetrzny: BF_UpdateCount < 0"));
        // The third end leaves the count at -1: the error is shown, but the count is not reset to
        // 0.
        QCOMPARE(dlg.updateCount(), -1);
    }

    void placementStoredAndRestored() {
        {
            TfSampleDlg dlg;
            dlg.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dlg));
            dlg.resize(640, 410);
            dlg.move(37, 52);
            dlg.edOther->setFocus();
            // Waits until the size has taken effect, so that closing stores the new values.
            QTRY_COMPARE(dlg.size(), QSize(640, 410));
            dlg.close();
        }
        {
            // A separate QSettings reads the file itself, which shows that closing wrote the
            // placement and did not just keep it in memory.
            QSettings store(m_dir.filePath(QStringLiteral("store.ini")), QSettings::IniFormat);
            QCOMPARE(store.value(QStringLiteral("Software/Zilk/KV_DSB/TfSampleDlg/Width")).toInt(), 640);
            QCOMPARE(store.value(QStringLiteral("Software/Zilk/KV_DSB/TfSampleDlg/ActiveControl")).toString(),
                     QStringLiteral("edOther"));
        }
        TfSampleDlg again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        // A new window of the same class picks up size, position and focused field from the store.
        QCOMPARE(again.size(), QSize(640, 410));
        QCOMPARE(again.pos(), QPoint(37, 52));
        QCOMPARE(again.focusWidget(), again.edOther);

        // A window told not to restore keeps its design placement.
        TfSampleDlg design;
        design.ensureCreated();
        design.restorePlacementOnShow = false;
        // FormCreate sets the flag; clearing it afterwards is how a window opts out.
        design.show();
        QVERIFY(QTest::qWaitForWindowExposed(&design));
        // The store still holds 640 by 410 for this class, so the design size proves that the flag
        // was respected.
        QCOMPARE(design.size(), QSize(400, 300));
    }

    void flickeringFramesServiceAid() {
        TfSampleDlg plain;
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        QTest::mouseClick(plain.edName, Qt::MiddleButton);
        QVERIFY(plain.flickerFrames().isEmpty());  // off unless the setting asks for it
        plain.close();

        // Written before the second dialog is created; the first one was opened without the
        // setting and shows no frames.
        IniFile(ProgramIni()).writeBool("SERWIS", "FrameFlickering", true);
        TfSampleDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::mouseClick(dlg.edName, Qt::MiddleButton);
        QCOMPARE(dlg.flickerFrames().size(), 1);
        QWidget* frame = dlg.flickerFrames().first();
        // The frame is placed in the dialog's coordinates while edName sits in the content area,
        // so the editor's origin has to be mapped.
        QCOMPARE(frame->geometry(), QRect(dlg.edName->mapTo(&dlg, QPoint(0, 0)), dlg.edName->size()));
        QVERIFY(!frame->mask().contains(frame->rect().center()));  // a rim, not a filled box
        QVERIFY(frame->mask().contains(QPoint(frame->width() / 2, 0)));
        // The blink may be in either phase by now, so the test notes the current state and waits
        // for it to change.
        const bool shown = frame->isVisible();
        QTRY_VERIFY(frame->isVisible() != shown);  // the next half-second blink

        // Another editor takes over; Ctrl with the middle button only stops.
        QTest::mouseClick(dlg.edOther, Qt::MiddleButton);
        // Still one frame: the old one is replaced, not joined by a second.
        QCOMPARE(dlg.flickerFrames().size(), 1);
        QCOMPARE(dlg.flickerFrames().first()->y(), dlg.edOther->mapTo(&dlg, QPoint(0, 0)).y());
        QTest::mouseClick(dlg.edOther, Qt::MiddleButton, Qt::ControlModifier);
        QVERIFY(dlg.flickerFrames().isEmpty());
        QVERIFY(!dlg.FlickerTimer->isActive());
        // Turns the setting off again so that windows opened later do not flicker.
        IniFile(ProgramIni()).writeBool("SERWIS", "FrameFlickering", false);
    }

    void coreMessagesBecomeBoxes() {
        kvtest::MessageRecorder rec;
        QStringList statuses;
        TfSampleDlg dlg;
        // The lambda writes to statuses by reference, so statuses is declared before ui and
        // outlives it.
        WindowUserInterface ui(&dlg, [&](const QString& s) { statuses << s; });
        ui.message("Błąd...", "Brak pliku", MessageIcon::Error);
        ui.message("Informacja", "Gotowe", MessageIcon::Information);
        QCOMPARE(rec.boxes.size(), 2);
        QCOMPARE(rec.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(rec.boxes[0].title, QStringLiteral("Błąd..."));
        QCOMPARE(rec.boxes[1].icon, QMessageBox::Information);
        // The recorder's answer stands in for the user's click and is what fwMessageBox returns to
        // question.
        rec.answer = QMessageBox::Yes;
        QVERIFY(ui.question("Pytanie", "Usunąć?"));
        rec.answer = QMessageBox::No;
        QVERIFY(!ui.question("Pytanie", "Usunąć?"));
        QCOMPARE(rec.boxes.last().icon, QMessageBox::Question);
        ui.status("Pobieranie stada 001");
        // Can be checked at once, because status calls the sink directly before it processes
        // events.
        QCOMPARE(statuses, QStringList{QStringLiteral("Pobieranie stada 001")});
    }

    void startWindowWithoutPicture() {
        TfwStartForm f;
        f.ensureCreated();
        QCOMPARE(f.Label1->text(), QStringLiteral("Start programu"));
        QVERIFY(f.Label2->text().isEmpty());
        QVERIFY(!f.Image1);
        // Without a picture the height shrinks to 314 - 260 = 54, and Panel1 moves up to the top
        // edge.
        QCOMPARE(f.size(), QSize(520, 314 - 260));
        QCOMPARE(f.Panel1->y(), 0);
    }

    void startWindowWithPicture() {
        QImage img(520, 240, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        // The picture must be on disk before ensureCreated, since the window looks for it while it
        // is being created.
        QVERIFY(img.save(qs(Path_MODULY) + QStringLiteral("Start.BMP"), "BMP"));
        TfwStartForm f;
        f.ensureCreated();
        QVERIFY(f.Image1);
        QCOMPARE(f.Image1->geometry(), QRect(0, 0, 520, 240));
        QCOMPARE(f.size(), QSize(520, 314));
        // The panel has to start below the picture, whose 240 rows end at y = 239.
        QVERIFY(f.Panel1->y() >= 240);
        // Removed so that a later start window does not find it.
        QFile::remove(qs(Path_MODULY) + QStringLiteral("Start.BMP"));
    }
};

// Expands to a main that creates the application object and runs the test slots, which is enough
// here because no test needs KvApplication.
QTEST_MAIN(TestFbWindows)
#include "FbWindowsTest.moc"
