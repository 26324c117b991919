// Every window of the program lies wholly inside the screen's available area once shown, on a
// laptop's 1366 x 768 screen less its taskbar, whatever its final size and wherever it was last.

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "app/gui/tests/MainWindowFixture.h"
#include "app/usage/gui/TfGET_TUKU.h"
#include "dialogs/core/KntrhList.h"
#include "dialogs/gui/TfGET_KNTRH_DET.h"
#include "dialogs/gui/TfGET_KNTRH_LIST.h"
#include "dialogs/gui/TfGET_PARAM.h"
#include "dialogs/gui/TfO_Programie.h"
#include "framework/core/AppPaths.h"
#include "framework/gui/FwLook.h"
#include "framework/gui/TfbPLUGIN_FORM.h"
#include "outputs/report/ReportDataModule.h"
#include "outputs/report/gui/TfpRapPrev_FR3.h"
#include "outputs/xls/gui/TfGET_CO_EXP_WYDR.h"

using namespace kv;
using kv::usage::TfGET_TUKU;

namespace {

// Shows the dialogs, the main window and the report preview in turn and compares the frame each
// one gets with its screen's available area. Three tests go through verifyInside for this, while
// the last one calls fitInside on plain rectangles and needs no window. Qt Test calls initTestCase
// once and init before each test function and data row. They share one temporary folder, so init
// clears the stored settings between them.
QString describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Shows the window and checks that its frame, title bar included, lies inside the available area.
void verifyInside(QWidget& w) {
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect avail = w.screen()->availableGeometry();
    // A maximized window's borders lie beyond the screen's edges on Windows, as they should.
    const QRect frame = w.isMaximized() ? w.geometry() : w.frameGeometry();
    // The edges count as inside, so a frame that fills the area exactly passes. A failed check
    // returns from this helper only: the caller carries on, and the window stays visible.
    QVERIFY2(avail.contains(frame),
             qPrintable(QString::fromLatin1(w.metaObject()->className()) + QStringLiteral(": ") +
                        describe(frame) + QStringLiteral(" not inside ") + describe(avail)));
    // Hidden so that the next show() is a real one; on a window still visible it would do nothing.
    w.hide();
}

}  // namespace

class WindowPlacementTest final : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        test::useTestFolders(m_dir.path().toStdString());
        for (const std::string& p : {Path_DATA, Path_EXPORT, Path_DB}) std::filesystem::create_directories(p);
        // Answers Ok at once and opens nothing, since a modal box that nobody clicks would hold up
        // the run.
        setMessageBoxHook([](QWidget*, QMessageBox::Icon, const QString&, const QString&,
                             QMessageBox::StandardButtons) { return QMessageBox::Ok; });
#ifndef Q_OS_WIN
        // The offscreen platform is given the laptop's screen (tests/CMakeLists.txt); under
        // Wine the windows are placed on the virtual display's screen instead.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1366, 728));
#endif
    }

    void init() {
        // Keeps a placement stored by one data row from reaching the next. A file that does not
        // exist is no error here.
        std::filesystem::remove(m_dir.path().toStdString() + "/store.ini");
    }

    // Shown first where the window places itself, then again after it was moved half off the
    // screen.
    void everyWindowOfTheProgram() {
        auto twice = [](QWidget& w) {
            verifyInside(w);
            // On the 1366 x 728 area bottomRight() is (1365, 727), so the frame's corner goes to
            // (1265, 627) and only about 100 pixels each way stay in view.
            w.move(w.screen()->availableGeometry().bottomRight() - QPoint(100, 100));
            verifyInside(w);
        };
        {
            dialogs::TfGET_PARAM d(nullptr, ProgramIni(), Path_EXPORT);
            twice(d);
        }
        {
            dialogs::KntrhList list(Path_DB, "Kx7#qZ");
            dialogs::TfGET_KNTRH_LIST d(list, 0);
            twice(d);
        }
        {
            dialogs::TfGET_KNTRH_DET d;
            twice(d);
        }
        {
            TfGET_TUKU d;
            twice(d);
        }
        {
            xls::TfGET_CO_EXP_WYDR d;
            twice(d);
        }
        {
            dialogs::TfO_Programie d;
            twice(d);
        }
    }

    void mainWindowAndPreview() {
        {
            test::OpenWindow main = test::openWindow();
            verifyInside(*main);
        }
        const std::string path = m_dir.path().toStdString() + "/t.fr3";
        {
            // The inner scope closes the file, which writes out its buffer before LoadFromFile
            // opens the same path.
            QFile f(QString::fromStdString(path));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(
                "<report name='Próba'><page margin='10'><pageFooter height='17'>"
                "<text width='50' height='5'>Strona [PAGE]</text></pageFooter></page></report>");
        }
        report::TfrxReport rep;
        rep.LoadFromFile(path);
        rep.PrepareReport();
        // Declared after the report it shows, so it is destroyed first.
        report::TfpRapPrev_FR3 preview(rep);
        verifyInside(preview);
    }

    // A placement remembered from another screen or monitor is brought back.
    void rememberedPlacementOffTheScreen_data() {
        QTest::addColumn<QRect>("stored");
        QTest::newRow("below the edge") << QRect(300, 650, 400, 180);
        QTest::newRow("right of the edge") << QRect(1300, 100, 400, 180);
        QTest::newRow("above the top") << QRect(100, -150, 400, 180);
        // Shares no pixel with the 1366 x 728 area, unlike the rows above, which overlap it in
        // part.
        QTest::newRow("a monitor that is gone") << QRect(2500, 1400, 400, 180);
        QTest::newRow("larger than the screen") << QRect(-40, -30, 1800, 1200);
    }
    void rememberedPlacementOffTheScreen() {
        QFETCH(QRect, stored);
        {
            // Stands for an earlier session. It is never shown, so no placement on show can
            // correct the rectangle before save(), and it is gone before the second window is
            // built.
            xls::TfGET_CO_EXP_WYDR first;
            first.ensureCreated();
            first.setGeometry(stored);
            first.JvFormStorage.setActive(true);
            first.JvFormStorage.save();
        }
        xls::TfGET_CO_EXP_WYDR again;
        verifyInside(again);
    }

    void fitInsideTheArea_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("inside stays") << QRect(10, 20, 300, 200) << QSize() << QRect(10, 20, 300, 200);
        QTest::newRow("taller than the area")
            << QRect(270, 188, 823, 900) << QSize() << QRect(270, 0, 823, 728);
        // The bottom would be at 188 + 633 = 821, past 728, so the frame moves up to 728 - 633 =
        // 95 and keeps its size.
        QTest::newRow("bottom cut off") << QRect(270, 188, 823, 633) << QSize() << QRect(270, 95, 823, 633);
        QTest::newRow("title bar above") << QRect(270, -2, 823, 633) << QSize() << QRect(270, 0, 823, 633);
        QTest::newRow("left and right") << QRect(-50, 10, 300, 200) << QSize() << QRect(0, 10, 300, 200);
        // The minimum of 1400 x 760 exceeds the area both ways, so the size stays as it is. The
        // width is centred, (1366 - 1400) / 2 = -17, and the top goes to 0.
        QTest::newRow("cannot shrink: title bar kept in")
            << QRect(500, 300, 1400, 800) << QSize(1400, 760) << QRect(-17, 0, 1400, 800);
    }
    void fitInsideTheArea() {
        QFETCH(QRect, frame);
        QFETCH(QSize, minimum);
        QFETCH(QRect, placed);
        // The area is a fixed rectangle, so the rows give the same result on any screen. The
        // QSize() in most rows is Qt's invalid size, -1 x -1, and sets no minimum.
        QCOMPARE(fitInside(frame, QRect(0, 0, 1366, 728), minimum), placed);
    }
};

QTEST_MAIN(WindowPlacementTest)

#include "WindowPlacementTest.moc"
