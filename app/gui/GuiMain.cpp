#include "app/gui/GuiMain.h"

#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/gui/TfDizevirezMain.h"
#include "app/icons/ProgramIcon.h"
#include "framework/core/Errors.h"
#include "framework/core/Platform.h"
#include "framework/core/Utf8Path.h"
#include "framework/gui/KvApplication.h"
#include "framework/gui/PolishLocale.h"
#include "framework/gui/QtText.h"
#include "framework/gui/StartUp.h"
#include "framework/gui/TdmupfwStorage.h"
#include "outputs/report/ReportDataModule.h"
#include "outputs/report/TemplateInstall.h"

namespace kv::gui {
namespace {

QtMessageHandler g_qtMessages = nullptr;
bool g_startingPlatform = false;

void filterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Qt's note on its runtime folder means nothing to a user; the folder it takes instead works.
    if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR"))) return;
    if (g_startingPlatform) {
        // A display that is named but cannot be opened: Qt would abort after its own notes.
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", NoDisplayText);
            std::fflush(stderr);
            std::_Exit(2);
        }
        if (QLatin1String(context.category ? context.category : "").startsWith(QLatin1String("qt.qpa")))
            return;
    }
    if (g_qtMessages) g_qtMessages(type, context, text);
}

}  // namespace

bool displayAvailable() {
    return platform::displayAvailable();
}

int runWindows(int argc, char** argv, QObject* mainWindowWatcher) {
    g_qtMessages = qInstallMessageHandler(filterQtMessages);
    g_startingPlatform = true;
    KvApplication app(argc, argv);
    g_startingPlatform = false;
    // Polish buttons, dialogs, calendars and numbers on any system.
    installPolish(app);
    // Every window and message box, the start window included, shows the program's icon; on
    // Linux the desktop finds the same icon through the .desktop file.
    QApplication::setWindowIcon(programIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("kv-dsb"));
    try {
        StartUpWindows(pathFromUtf8(us(QCoreApplication::applicationFilePath())));
    } catch (const KvError& e) {
        // Without its data folder the program cannot keep settings, logs or exports.
        QMessageBox::critical(nullptr, QStringLiteral("Bład..."), qs(e.what()));
        return 1;
    }
    TdmupfwStorage storage;
    report::dmupfwDataBase_FR3();
    // The bundled report templates, where an installation has none of its own yet.
    try {
        report::installTemplates();
    } catch (const KvError& e) {
        QMessageBox::warning(nullptr, QStringLiteral("Bład..."),
                             QStringLiteral("Nie zainstalowano szablonów wydruków: ") + qs(e.what()));
    }
    // The application title (the display name falls back to it). A display name of its own
    // would be appended by Qt to the title bar of every window and message box.
    QApplication::setApplicationName(QStringLiteral("Kolvarenta Didazazov Ozevo"));
    // Declared first, so the tables outlive the window's grids.
    session::HerdSession session;
    TfDizevirezMain main(session);
    InstallExceptionHandling(&main);
    if (mainWindowWatcher) main.installEventFilter(mainWindowWatcher);
    main.show();
    QTimer::singleShot(0, [] { CloseStartWindow(); });
    return app.exec();
}

}  // namespace kv::gui
