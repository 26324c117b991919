/*
 * Turns an exception that escaped an event handler into a log entry and a box or dialog for the
 * user. While enabled, the control is the application's handler: OnException passes the error to
 * ShowException, which gives expected failures a plain box and builds a full report for the
 * others. A counter under a mutex tells how many reports are open, because an open dialog keeps
 * handling events and a second error can arrive inside the first. Logging comes before the dialog,
 * so an entry does not depend on what the user does there.
 */
#include "framework/gui/TMyExceptionControl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <string>

#include "framework/core/AppPaths.h"
#include "framework/core/Errors.h"
#include "framework/core/Platform.h"
#include "framework/core/Utils.h"
#include "framework/gui/FwLook.h"
#include "framework/gui/TFExceptionDlg.h"
#include "framework/gui/TfbCOLOR_FORM.h"

namespace kv {

namespace {

const QString kRule = QString(39, QLatin1Char('-'));

QStringList versionEntries() {
    // The executable's own version resource where it has one (Windows); elsewhere the same
    // entries from the compiled-in version.
    if (const auto texts = platform::executableVersionTexts(); !texts.empty()) {
        QStringList l;
        for (const std::string& t : texts) l << qs(t);
        return l;
    }
    const QString version = qs(Get_MAIN_Version_Full());
    // Empty settings fall back to fixed texts, so no entry is left without a value.
    const QString name = QStringLiteral("Kolvarenta ") +
                         qs(ProgramDisplayName.empty() ? "Didazazov Ozevo" : ProgramDisplayName);
    QStringList l;
    l << QStringLiteral("CompanyName=Zilk") << QStringLiteral("FileDescription=") + name
      << QStringLiteral("FileVersion=") + version
      << QStringLiteral("InternalName=") + qs(AppAlias.empty() ? std::string("KV_DSB") : AppAlias)
      << QStringLiteral("ProductName=") + name << QStringLiteral("ProductVersion=") + version
      << QStringLiteral("Comments=") + QString::fromLatin1(IsDebugBuild() ? "debug" : "release") +
             QString::fromLatin1(IsPreReleaseBuild() ? ", pre-release" : "");
    return l;
}

}  // namespace

// A null window gives an empty name. An unnamed TfbCOLOR_FORM is reported as "fbCOLOR_FORM",
// without namespace and leading "T", while other unnamed widgets keep their full class name.
QString TMyExceptionControl::windowName(const QWidget* w) {
    if (!w) return {};
    if (auto* f = qobject_cast<const TfbCOLOR_FORM*>(w)) return f->componentName();
    if (!w->objectName().isEmpty()) return w->objectName();
    return QString::fromLatin1(w->metaObject()->className());
}

TMyExceptionControl::TMyExceptionControl(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("MyExceptionControl1"));
}

// The installed handler captures this object, so it must be taken out before the object is gone.
TMyExceptionControl::~TMyExceptionControl() {
    setAutoEnable(false);
}

void TMyExceptionControl::setAutoEnable(bool on) {
    // Enabling twice would store this control's own handler as the previous one, and disabling
    // would then put it back instead of removing it.
    if (on == m_installed) return;
    if (on) {
        m_previous = KvApplication::setExceptionHandler([this](const CaughtError& e) { OnException(e); });
        setThrowTracing(true);
    } else {
        KvApplication::setExceptionHandler(std::move(m_previous));
        m_previous = nullptr;
        setThrowTracing(false);
    }
    m_installed = on;
}

int TMyExceptionControl::reportsInProgress() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_inProgress;
}

void TMyExceptionControl::OnException(const CaughtError& error) {
    ShowException(error);
}

QStringList TMyExceptionControl::buildReport(const CaughtError& error, const QDateTime& time,
                                             const QWidget* activeWindow) {
    QStringList r;
    r << error.className << error.message << QString();
    r << QStringLiteral("Czas: ") + time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    r << (activeWindow ? QStringLiteral("Okno: ") + windowName(activeWindow) : QStringLiteral("Okno: NIL"));
    r << kRule << QString();
    // A positive line number means the place of the throw is known; otherwise only the raw
    // location is given. The first arg call fills %1 and %2 together, and each later one fills the
    // lowest marker left, so the order of the calls matters.
    if (error.throwLine > 0)
        r << QStringLiteral("Exception %1 in %2, line %3 of %4")
                 .arg(error.className, error.throwFunction)
                 .arg(error.throwLine)
                 .arg(QFileInfo(error.throwFile).fileName());
    else
        r << QStringLiteral("Exception %1 at %2").arg(error.className, error.throwLocation);
    r << QString() << kRule << QStringLiteral(" CallStack:") << kRule;
    r << error.callStack;
    r << QString() << QString();
    r << versionEntries();
    return r;
}

// The search covers the whole joined report, so a phrase matches in the message as well as in the
// call stack: "List index out of bounds (5)" is suppressed too.
bool TMyExceptionControl::isSuppressed(const QStringList& report) {
    const QString all = report.join(QLatin1Char('\n'));
    return all.contains(QStringLiteral("Exception EAccessViolation in @IntfClear")) ||
           all.contains(QStringLiteral("List index out of bounds"));
}

void TMyExceptionControl::appendToLog(const QString& logFile, const QString& userName,
                                      const QStringList& report) {
    if (logFile.isEmpty()) return;
    QFile f(logFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    const QDateTime now = QDateTime::currentDateTime();
    QString head = QStringLiteral("Error. Date: %1 Time: %2 ")
                       .arg(QLocale::system().toString(now.date(), QLocale::ShortFormat),
                            now.time().toString(QStringLiteral("HH:mm:ss")));
    if (!userName.isEmpty()) head += QStringLiteral("User: %1 ").arg(userName);
    // The file is opened without text mode, so these line ends are written as they stand on every
    // system.
    head += QStringLiteral("\r\n") + report.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    f.write(head.toUtf8());
}

QString TMyExceptionControl::takeScreenshot(const QString& imagesPath, const QString& userName,
                                            const QDateTime& time) {
    // The folder is not created here; a missing one means no picture.
    if (imagesPath.isEmpty() || !QFileInfo(imagesPath).isDir()) return {};
    QString name = QDir(imagesPath).absolutePath() + QLatin1Char('/');
    if (!userName.isEmpty()) name += userName + QLatin1Char('-');
    name += time.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".jpg");
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    // The whole virtual desktop, task bar included.
    const QRect all = screen->virtualGeometry();
    const QPixmap shot = screen->grabWindow(0, all.x(), all.y(), all.width(), all.height());
    if (shot.isNull() || !shot.save(name, "JPG")) return {};
    return name;
}

void TMyExceptionControl::showErrorBox(const QString& text) {
    fwMessageBox(QApplication::activeWindow(), QMessageBox::Critical, QStringLiteral("Bład..."), text);
}

void TMyExceptionControl::ShowException(const CaughtError& error) {
    // After the user chose to end, exit() only asks the event loops to return, so errors can still
    // arrive while they unwind; those are dropped.
    if (m_terminating) return;
    // This branch comes before the counting, so an expected failure neither triggers the
    // double-error question nor resets ShowExceptionForm.
    if (error.expected) {
        // Not a fault of the program: what happened and what to do, without a report to send.
        const QDateTime time = QDateTime::currentDateTime();
        // Taken before the box opens, since the box itself would then be the active window.
        QWidget* active = QApplication::activeWindow();
        appendToLog(LogFileName, UserName,
                    {error.className, error.message, QString(),
                     QStringLiteral("Czas: ") + time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                     active ? QStringLiteral("Okno: ") + windowName(active) : QStringLiteral("Okno: NIL")});
        showErrorBox(error.message);
        return;
    }
    int inProgress = 0;
    {
        // The lock covers only the counter. Held during the dialog, it would deadlock when a
        // second error re-enters this method on the same thread. The first report sees 1 here, and
        // one raised while its dialog is open sees 2.
        std::lock_guard<std::mutex> g(m_lock);
        inProgress = ++m_inProgress;
    }
    // Runs on every way out, exceptions included. Because it sets ShowExceptionForm back to true,
    // clearing that flag mutes a single report.
    auto done = qScopeGuard([this] {
        std::lock_guard<std::mutex> g(m_lock);
        --m_inProgress;
        ShowExceptionForm = true;
    });

    // Asked even when ShowExceptionForm is false. Answering No falls through to a further report;
    // with ShowDouble set, that happens without asking.
    if (!ShowDouble && inProgress > 1) {
        const QString title = QGuiApplication::applicationDisplayName();
        const QString text = QStringLiteral("Wystąpił podwójny błąd.\r\n\r\nZakończyć aplikację?");
        const bool yes = askDoubleError
                             ? askDoubleError(title, text)
                             : fwMessageBox(QApplication::activeWindow(), QMessageBox::Critical, title, text,
                                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        if (yes) {
            m_terminating = true;
            QCoreApplication::exit(1);
            return;
        }
    }
    // A muted error leaves no log entry either, as logging comes further down.
    if (!ShowExceptionForm) return;

    QWidget* active = QApplication::activeWindow();
    const QDateTime time = QDateTime::currentDateTime();
    // The top-level window around the parent is preferred as owner; the active window serves when
    // the parent is not a widget.
    QWidget* owner = qobject_cast<QWidget*>(parent());
    if (owner) owner = owner->window();
    TFExceptionDlg dlg(this, owner ? owner : active);
    dlg.errorClassName = error.className;
    dlg.errorTime = time;
    const QStringList report = buildReport(error, time, active);
    dlg.setReport(report);
    appendToLog(LogFileName, UserName, report);
    // The dialog exists but is not shown yet, so the picture has the screen as the user left it. A
    // nested report takes none, as the first dialog may still be open.
    if (inProgress == 1) dlg.screenshotFile = takeScreenshot(ImagesPath, UserName, time);
    // Checked after logging, so a suppressed report is still in the log.
    if (isSuppressed(report)) return;
    if (runDialog)
        runDialog(dlg);
    else
        dlg.exec();
}

}  // namespace kv
