// Takes the documentation's pictures, as a user sees them on a 1366 × 768 laptop screen:
//   kv-screenshot DIR LOGIN PASSWORD PRODUCER
// It starts like the program, types the login values, presses "Pobieranie danych" and, once
// the download has ended, saves the whole screen with the maximised main window
// (DIR/main-window.png), the dialog "Parametry" (DIR/parameters-dialog.png), the window
// "Archiwum", a comparison of two kept downloads and the producer's trend
// (DIR/archive-window.png, DIR/comparison.png, DIR/trend.png) and the question before closing
// with data (DIR/question-box.png). It prints how many animal rows of the total tab's read-out
// grid show whole on the screen. Run it under a display with a window manager
// (tools/screenshot.sh uses Xvfb and openbox).
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app/archive/Archive.h"
#include "app/gui/ArchiveWindow.h"
#include "app/gui/CompareWindow.h"
#include "app/gui/DateField.h"
#include "app/gui/TfDizevirezMain.h"
#include "app/gui/TrendWindow.h"
#include "framework/gui/KvApplication.h"
#include "framework/gui/PolishLocale.h"
#include "framework/gui/StartUp.h"
#include "framework/gui/TdmupfwStorage.h"

namespace {

bool saveScreen(const QString& file) {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->grabWindow(0).save(file);
}

// Runs `step` once the event loop has painted what the previous step opened.
void later(int ms, std::function<void()> step) {
    QTimer::singleShot(ms, qApp, std::move(step));
}

// Rows of the grid whose whole height is on the screen.
int wholeRowsShown(const QTableView* view) {
    const int height = view->viewport()->height();
    int rows = 0;
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        const int bottom = view->rowViewportPosition(r) + view->rowHeight(r);
        if (view->rowViewportPosition(r) < 0) continue;
        if (bottom > height) break;
        ++rows;
    }
    return rows;
}

// The window "Archiwum" over an archive of the pictures' own with this download and one of the
// same producer five weeks before it (the stand-in's state and ages on that day), their comparison
// and the producer's trend (DIR/archive-window.png, DIR/comparison.png, DIR/trend.png).
void archiveShots(kv::gui::TfDizevirezMain& w, kv::session::HerdSession& session, const QString& dir,
                  const std::function<void(bool, const char*)>& check) {
    QTemporaryDir folder;
    kv::WindowUserInterface ui(&w);
    std::unique_ptr<kv::archive::Archive> kept;
    try {
        kept = kv::archive::Archive::open(
            std::filesystem::path(folder.path().toStdString()) / "Archiwum.sqlite", ui);
    } catch (const kv::KvError& e) {
        std::fprintf(stderr, "kv-screenshot: %s\n", e.what());
        check(false, "the archive");
        return;
    }
    constexpr int daysBefore = 35;
    kept->keep(session.tables(), session.download(), {}, kv::Now());
    auto* stateDate = w.findChild<kv::gui::DateField*>(QStringLiteral("edStanDanychNaDzien"));
    auto* welfareDate = w.findChild<kv::gui::DateField*>(QStringLiteral("edDizevirezNaDzien"));
    const kv::TDateTime today = stateDate->value();
    stateDate->setValue(today - daysBefore);
    welfareDate->setValue(today - daysBefore);
    // The download asks before it replaces the data in hand.
    later(1000, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                box->button(QMessageBox::Yes)->click();
    });
    w.cxButton1Click();
    kept->keep(session.tables(), session.download(), {}, kv::Now() - daysBefore);
    stateDate->setValue(today);
    welfareDate->setValue(today);

    kv::gui::ArchiveWindowHooks hooks;
    // Offered as in the program; the pictures do not use it.
    hooks.open = [](const kv::archive::Archive&, kv::archive::KeptId) {};
    hooks.showComparison = [&](QWidget* parent, const kv::archive::KeptSummary& first,
                               const kv::archive::KeptSummary& second,
                               const kv::archive::Comparison& comparison) {
        kv::gui::TfPorownanie compared(first, second, comparison, parent);
        later(1500, [&] {
            check(saveScreen(dir + QStringLiteral("comparison.png")), "comparison.png");
            compared.accept();
        });
        compared.exec();
    };
    hooks.showTrend = [&](QWidget* parent, const kv::report::TrendData& data) {
        kv::gui::TfTrend trend(data, parent);
        later(1500, [&] {
            check(saveScreen(dir + QStringLiteral("trend.png")), "trend.png");
            trend.accept();
        });
        trend.exec();
    };
    kv::gui::TfArchiwum window(*kept, hooks, &w);
    later(1500, [&] {
        check(saveScreen(dir + QStringLiteral("archive-window.png")), "archive-window.png");
        window.gridArchiwum->selectAll();
        window.porownaj();
        window.trend();
        later(500, [&] { window.reject(); });
    });
    window.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s DIR LOGIN PASSWORD PRODUCER\n", argv[0]);
        return 2;
    }
    kv::KvApplication app(argc, argv);
    // The pictures show the program as its users see it: Polish buttons and calendars.
    kv::installPolish(app);
    // The settings as the program itself would find them.
    const std::filesystem::path exe =
        std::filesystem::absolute(argv[0]).parent_path().parent_path().parent_path() / "KV_DSB";
    kv::StartUpWindows(exe);
    kv::TdmupfwStorage storage;
    const QString dir = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    kv::session::HerdSession session;
    kv::gui::TfDizevirezMain w(session);
    w.showMaximized();
    kv::CloseStartWindow();
    auto field = [&w](const char* name) { return w.findChild<QLineEdit*>(QString::fromLatin1(name)); };
    field("edUser")->setText(QString::fromLocal8Bit(argv[2]));
    field("edPassword")->setText(QString::fromLocal8Bit(argv[3]));
    field("edNumerProducenta")->setText(QString::fromLocal8Bit(argv[4]));
    field("edNazwa")->setText(QStringLiteral("Gospodarstwo demonstracyjne"));
    for (const char* practice : {"edDobrOpasow", "edDobrKrowMamek", "edDobrKrow"})
        w.findChild<QCheckBox*>(QString::fromLatin1(practice))->setChecked(true);
    int rc = 0;
    auto check = [&rc](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "kv-screenshot: %s failed\n", what);
            rc = 1;
        }
    };
    later(1000, [&] {
        w.cxButton1Click();
        later(1000, [&] {
            check(saveScreen(dir + QStringLiteral("main-window.png")), "main-window.png");
            // The total tab's read-out page, as the user turns to it to tick animals.
            if (auto* inner = w.findChild<QTabWidget*>(QStringLiteral("pcStado00")))
                inner->setCurrentIndex(0);
            later(500, [&] {
                if (auto* grid = w.findChild<QTableView*>(QStringLiteral("dbBandView")))
                    std::printf("Animal rows shown whole on the total tab: %d of %d (row height %d px)\n",
                                wholeRowsShown(grid), grid->model()->rowCount(), grid->rowHeight(0));
                std::fflush(stdout);
                // "Parametry", opened from the toolbar and photographed while it is open.
                later(1000, [&] {
                    for (QWidget* top : QApplication::topLevelWidgets())
                        if (top->objectName() == QLatin1String("fGET_PARAM") && top->isVisible()) {
                            std::printf("Parametry: %d × %d px with its frame\n",
                                        top->frameGeometry().width(), top->frameGeometry().height());
                            std::fflush(stdout);
                            check(saveScreen(dir + QStringLiteral("parameters-dialog.png")),
                                  "parameters-dialog.png");
                            qobject_cast<QDialog*>(top)->reject();
                        }
                });
                w.dxBarButton6Click();
                archiveShots(w, session, dir, check);
                // The question before closing with data.
                later(1000, [&] {
                    for (QWidget* top : QApplication::topLevelWidgets())
                        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                            check(saveScreen(dir + QStringLiteral("question-box.png")), "question-box.png");
                            // Yes: Qt's quit asks every window to close, which would ask again.
                            box->button(QMessageBox::Yes)->click();
                        }
                    later(500, [&] { app.quit(); });
                });
                w.close();
            });
        });
    });
    app.exec();
    return rc;
}
