/*
 * Runs the program's start-up against an installation laid out in a temporary folder and checks
 * the start window, the log, the palette, the shared icons and the wait cursor. main() writes the
 * MAIN.INI that names the data folder and redirects the user store before the application object
 * exists. Tests that need the program running call StartUpWindows, after placing a COMMON.INI in
 * the data folder if they want settings other than the defaults. cleanup() removes both traces, so
 * that one case does not influence the next.
 */
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>

#include "framework/core/AppPaths.h"
#include "framework/core/IniFile.h"
#include "framework/core/Platform.h"
#include "framework/core/Skins.h"
#include "framework/core/Utf8Path.h"
#include "framework/core/Utils.h"
#include "framework/gui/FwLook.h"
#include "framework/gui/KvApplication.h"
#include "framework/gui/StartUp.h"
#include "framework/gui/TdmupfwStorage.h"
#include "framework/gui/TfbGET.h"
#include "framework/gui/TfwStartForm.h"

using namespace kv;

namespace {
// Points at the temporary folder owned by main(). It has to be set before root() is called, since
// the path helpers dereference it unchecked.
QTemporaryDir* g_root = nullptr;

// Qt reports paths with "/", while the tests compare whole path strings, so the separators are
// converted first.
std::filesystem::path root() {
    return pathFromUtf8(QDir::toNativeSeparators(g_root->path()).toStdString());
}
std::filesystem::path programFolder() {
    return root() / "prog";
}
// Named by the program's MAIN.INI, so that the test writes nothing into the system's data root.
std::filesystem::path dataFolder() {
    return root() / "data" / "KolVarenta" / "prog";
}

class TfGroupDlg final : public TfbGET {
    Q_OBJECT
  public:
    TfGroupDlg() {
        auto* l = new QVBoxLayout(contentArea());
        group = new QGroupBox(QStringLiteral("Dane"), contentArea());
        l->addWidget(group);
        edit = new QLineEdit(group);
        tabs = new QTabWidget(contentArea());
        tabs->addTab(new QWidget, QStringLiteral("Ogółem"));
        l->addWidget(tabs);
    }
    QTabWidget* tabs;
    QGroupBox* group;
    QLineEdit* edit;
};
}  // namespace

class TestStartUp : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Runs after every test function and after every data row. Removing a COMMON.INI that was
    // never written is no error: remove() then just returns false.
    void cleanup() {
        CloseStartWindow();
        std::filesystem::remove(dataFolder() / "COMMON.INI");
    }

    void startUpWritesTheLogAndShowsTheStartWindow() {
        TfwStartForm* start = StartUpWindows(programFolder() / "KV_DSB");
        QVERIFY(start);
        QVERIFY(start->isVisible());
        QCOMPARE(startWindow(), start);
        QCOMPARE(start->Label1->text(), QStringLiteral("Start programu"));
        QCOMPARE(start->height(), 314 - 260);  // no Start.BMP in MODULY
        QCOMPARE(qs(Path_DATA), QString::fromStdString(utf8FromPath(dataFolder()) + platform::kSeparator));
        std::ifstream log(pathFromUtf8(Path_LOG + "Start.LOG"));
        std::string line;
        // getline stops at the line feed, so a carriage return may remain at the end of the line;
        // trimmed() takes it off.
        std::getline(log, line);
        QCOMPARE(QString::fromStdString(line).trimmed(), QStringLiteral("Start"));
        CloseStartWindow();
        QVERIFY(!startWindow());
    }

    void skinBecomesThePalette_data() {
        QTest::addColumn<QString>("commonIni");
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("disabledText");
        QTest::newRow("no settings: skin 16") << QString() << QColor(222, 239, 229) << QColor(128, 128, 128);
        // The 12 at the end of the key is the program number that the name KV_DSB leads to.
        QTest::newRow("skin 3 reads as 18") << QStringLiteral("[PARAM]\r\nSkin_For_ProgramNumer_12=3\r\n")
                                            << QColor(240, 241, 242) << QColor(128, 128, 128);
        // The value 0 acts as a choice and not as a colour: the expected text is blue, not black,
        // and the window keeps the default skin's colour.
        QTest::newRow("blue disabled text") << QStringLiteral("[PARAM]\r\nDisabledTextColor=0\r\n")
                                            << QColor(222, 239, 229) << QColor(0, 0, 255);
    }
    void skinBecomesThePalette() {
        QFETCH(QString, commonIni);
        QFETCH(QColor, window);
        QFETCH(QColor, disabledText);
        // An ofstream creates no folders, and this row may be the first to run, so the data folder
        // is made here.
        std::filesystem::create_directories(dataFolder());
        // The stream is a temporary: it is flushed and closed at the end of the statement, before
        // start-up reads the settings.
        if (!commonIni.isEmpty()) std::ofstream(dataFolder() / "COMMON.INI") << commonIni.toStdString();
        StartUpWindows(programFolder() / "KV_DSB");

        // Constructing the storage registers it in the global dmupfwStorage. It is declared before
        // the dialog and so outlives it.
        TdmupfwStorage storage;
        QCOMPARE(dmupfwStorage, &storage);
        QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
        QCOMPARE(QApplication::palette().color(QPalette::Window), window);
        QCOMPARE(QApplication::palette().color(QPalette::Disabled, QPalette::Text), disabledText);

        // Layout groups of every framework window take the form colour behind them.
        TfGroupDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.group->palette().color(QPalette::Window), window);
        // A disabled group keeps its title in the active colour, whatever the disabled text colour
        // of the application is.
        QCOMPARE(dlg.group->palette().color(QPalette::Disabled, QPalette::WindowText),
                 dlg.group->palette().color(QPalette::Active, QPalette::WindowText));
        QCOMPARE(dlg.edit->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(dlg.edit->font().pointSize(), 8);
        QCOMPARE(dlg.tabs->tabShape(), QTabWidget::Triangular);
    }

    void sharedIcons() {
        TdmupfwStorage storage;
        for (int index : {int(icZamknij), int(icPoprzedni), int(icNastepny), int(icPobierz)}) {
            const QIcon ic = storage.Get_imglForm().icon(index);
            QVERIFY2(!ic.isNull(), qPrintable(QString::number(index)));
            // QIcon does not enlarge its images, so an exact 16 by 16 result shows that no smaller
            // image was supplied.
            QCOMPARE(ic.pixmap(16, 16).size(), QSize(16, 16));
        }
        QVERIFY(storage.Get_imglForm().icon(40).isNull());
    }

    void hourglassFollowsTheNestedCounter() {
        StartUpWindows(programFolder() / "KV_DSB");
        QVERIFY(!QApplication::overrideCursor());
        MyShowHourglassCursor();
        MyShowHourglassCursor();
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        MyHideHourglassCursor();
        // Two calls to show need two calls to hide: the first only lowers the count, and the
        // cursor must still be there.
        QVERIFY(QApplication::overrideCursor());
        MyHideHourglassCursor();
        QVERIFY(!QApplication::overrideCursor());
    }
};

// A hand-written main, because the folders, MAIN.INI and the store have to be in place before
// KvApplication is constructed. The temporary folder is declared first and is therefore removed
// last.
int main(int argc, char** argv) {
    QTemporaryDir temp;
    g_root = &temp;
    std::filesystem::create_directories(programFolder());
    IniFile(programFolder() / "MAIN.INI").writeString("PARAM", "APPDATAPATH", utf8FromPath(dataFolder()));
    SetUserStoreFile(root() / "store.ini");
    KvApplication app(argc, argv);
    TestStartUp t;
    return QTest::qExec(&t, argc, argv);
}

#include "StartUpTest.moc"
