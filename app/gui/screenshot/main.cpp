// Takes a picture of the main window after a download, for the README:
//   kv-screenshot OUT.png LOGIN PASSWORD PRODUCER
// It starts like the program, types the login values, presses "Pobieranie danych" and saves
// the window once the download has ended. Run it under a display (tools/screenshot.sh uses Xvfb).
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <QCheckBox>
#include <QLineEdit>

#include "framework/gui/KvApplication.h"
#include "framework/gui/StartUp.h"
#include "framework/gui/TdmupfwStorage.h"
#include "app/gui/TfDizevirezMain.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s OUT.png LOGIN PASSWORD PRODUCER\n", argv[0]);
        return 2;
    }
    kv::KvApplication app(argc, argv);
    // The settings as the program itself would find them.
    const std::filesystem::path exe =
        std::filesystem::absolute(argv[0]).parent_path().parent_path().parent_path() / "KV_DSB";
    kv::StartUpWindows(exe);
    kv::TdmupfwStorage storage;
    kv::HerdSession session;
    kv::gui::TfDizevirezMain w(session);
    w.show();
    kv::CloseStartWindow();
    w.resize(1280, 800);
    w.setWindowState(Qt::WindowNoState);
    w.findChild<QLineEdit*>(QStringLiteral("edUser"))->setText(QString::fromLocal8Bit(argv[2]));
    w.findChild<QLineEdit*>(QStringLiteral("edPassword"))->setText(QString::fromLocal8Bit(argv[3]));
    w.findChild<QLineEdit*>(QStringLiteral("edNumerProducenta"))->setText(QString::fromLocal8Bit(argv[4]));
    w.findChild<QLineEdit*>(QStringLiteral("edNazwa"))
        ->setText(QStringLiteral("Gospodarstwo demonstracyjne"));
    w.findChild<QCheckBox*>(QStringLiteral("edDobrOpasow"))->setChecked(true);
    w.findChild<QCheckBox*>(QStringLiteral("edDobrKrowMamek"))->setChecked(true);
    int rc = 1;
    QTimer::singleShot(300, [&] {
        w.cxButton1Click();
        QTimer::singleShot(500, [&] {
            rc = w.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
            app.quit();
        });
    });
    app.exec();
    return rc;
}
