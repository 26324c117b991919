/*
 * Prepares paths, skin and colours, shows the start window while the log and version are dealt
 * with, and equips the main window with exception handling. The start window is held in one shared
 * reference that StartUpWindows fills and CloseStartWindow empties. InstallExceptionHandling reads
 * Path_LOG, which must be set by then.
 */
#include "framework/gui/StartUp.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>

#include "framework/core/AppPaths.h"
#include "framework/core/Skins.h"
#include "framework/core/Utils.h"
#include "framework/gui/FwLook.h"
#include "framework/gui/TMyExceptionControl.h"
#include "framework/gui/TfwStartForm.h"

namespace kv {

namespace {

// The QPointer turns null by itself when the form is destroyed elsewhere, so CloseStartWindow does
// not delete it twice.
QPointer<TfwStartForm>& startRef() {
    static QPointer<TfwStartForm> form;
    return form;
}

KColor fromQColor(const QColor& c) {
    return KColor(c.red(), c.green(), c.blue());
}

void installSystemColours() {
    SetSystemColorResolver([](SystemColor s) {
        // The palette is read at each request, so a later palette change shows without installing
        // the resolver again.
        const QPalette p = QApplication::palette();
        switch (s) {
            case SystemColor::Window:
                return fromQColor(p.color(QPalette::Window));
            case SystemColor::WindowText:
                return fromQColor(p.color(QPalette::WindowText));
            case SystemColor::ButtonFace:
                return fromQColor(p.color(QPalette::Button));
            case SystemColor::ButtonText:
                return fromQColor(p.color(QPalette::ButtonText));
            case SystemColor::Highlight:
                return fromQColor(p.color(QPalette::Highlight));
            case SystemColor::HighlightText:
                return fromQColor(p.color(QPalette::HighlightedText));
            case SystemColor::GrayText:
                return fromQColor(p.color(QPalette::Disabled, QPalette::Text));
            case SystemColor::None:
                break;
        }
        return KColor{};
    });
}

}  // namespace

void StartUpSettingsPass(const std::filesystem::path& executable) {
    GetPaths(executable);
    SetSkinFromIni();
    SetBaseKColors();
    SetKColors();
}

TfwStartForm* StartUpWindows(const std::filesystem::path& executable) {
    SetHourglassCursorHook([](bool busy) {
        // Without a QApplication there is no cursor to set. Override cursors stack, so each busy
        // call needs its matching release.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    installSystemColours();

    StartUpSettingsPass(executable);
    GetPaths(executable);

    // Frees the window of an earlier call before its reference is overwritten.
    CloseStartWindow();
    auto* form = new TfwStartForm;
    startRef() = form;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { CloseStartWindow(); });
    form->show();
    // Lets the window paint now, since the steps below run without returning to the event loop.
    QCoreApplication::processEvents();

    Logs_Init();
    (void)GetFileVersion();
    SetSkinFromIni();
    return form;
}

void CloseStartWindow() {
    if (TfwStartForm* f = startRef()) {
        f->hide();
        delete f;
    }
    startRef() = nullptr;
}

TfwStartForm* startWindow() {
    return startRef();
}

TMyExceptionControl* InstallExceptionHandling(QWidget* mainWindow) {
    auto* ec = new TMyExceptionControl(mainWindow);
    ec->EmailAddress = TMyExceptionControl::supportEmailFromSettings();
    ec->ShowDouble = false;
    ec->ShowExceptionForm = true;
    ec->setAutoEnable(true);
    // The name is appended directly, so Path_LOG has to end with a separator; when it is empty, no
    // crash handler is installed.
    if (!Path_LOG.empty())
        TMyExceptionControl::installCrashHandler(qs(Path_LOG) + QStringLiteral("Crash.LOG"));
    return ec;
}

}  // namespace kv
