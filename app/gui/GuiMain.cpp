#include "GuiMain.h"

#include <QTimer>

#include "KvApplication.h"
#include "StartUp.h"
#include "TdmupfwStorage.h"
#include "TfDizevirezMain.h"

namespace kv::gui {

int runWindows(int argc, char** argv) {
    KvApplication app(argc, argv);
    StartUpWindows(QCoreApplication::applicationFilePath().toStdString());
    TdmupfwStorage storage;
    QApplication::setApplicationName(QStringLiteral("Kolvarenta Didazazov Ozevo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kolvarenta Didazazov Ozevo"));
    TfDizevirezMain main;
    InstallExceptionHandling(&main);
    main.show();
    QTimer::singleShot(0, [] { CloseStartWindow(); });
    return app.exec();
}

}  // namespace kv::gui
