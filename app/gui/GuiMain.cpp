#include "app/gui/GuiMain.h"

#include <QMessageBox>
#include <QTimer>

#include "app/gui/TfDizevirezMain.h"
#include "framework/core/Errors.h"
#include "framework/core/Utf8Path.h"
#include "framework/gui/KvApplication.h"
#include "framework/gui/PolishLocale.h"
#include "framework/gui/StartUp.h"
#include "framework/gui/TdmupfwStorage.h"
#include "outputs/report/ReportDataModule.h"
#include "outputs/report/TemplateInstall.h"

namespace kv::gui {

int runWindows(int argc, char** argv, QObject* mainWindowWatcher) {
    KvApplication app(argc, argv);
    // Polish buttons, dialogs, calendars and numbers on any system.
    installPolish(app);
    try {
        StartUpWindows(pathFromUtf8(QCoreApplication::applicationFilePath().toStdString()));
    } catch (const KvError& e) {
        // Without its data folder the program cannot keep settings, logs or exports.
        QMessageBox::critical(nullptr, QStringLiteral("Bład..."), QString::fromStdString(e.what()));
        return 1;
    }
    TdmupfwStorage storage;
    report::dmupfwDataBase_FR3();
    // The bundled report templates, where an installation has none of its own yet.
    try {
        report::installTemplates();
    } catch (const KvError& e) {
        QMessageBox::warning(
            nullptr, QStringLiteral("Bład..."),
            QStringLiteral("Nie zainstalowano szablonów wydruków: ") + QString::fromStdString(e.what()));
    }
    // The application title (the display name falls back to it). A display name of its own
    // would be appended by Qt to the title bar of every window and message box.
    QApplication::setApplicationName(QStringLiteral("Kolvarenta Didazazov Ozevo"));
    // Declared first, so the tables outlive the window's grids.
    HerdSession session;
    TfDizevirezMain main(session);
    InstallExceptionHandling(&main);
    if (mainWindowWatcher) main.installEventFilter(mainWindowWatcher);
    main.show();
    QTimer::singleShot(0, [] { CloseStartWindow(); });
    return app.exec();
}

}  // namespace kv::gui
