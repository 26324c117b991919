#include "framework/gui/TMyExceptionControl.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QNetworkInformation>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <boost/stacktrace.hpp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>

#include "framework/core/AppPaths.h"
#include "framework/core/Errors.h"
#include "framework/gui/FwLook.h"
#include "framework/core/IniFile.h"
#include "framework/gui/MapiMail.h"
#include "framework/core/Platform.h"
#include "framework/gui/TFExceptionDlg.h"
#include "framework/gui/TfbCOLOR_FORM.h"
#include "framework/core/Utils.h"

namespace kv {

namespace {

const QString kRule = QString(39, QLatin1Char('-'));

QString windowName(const QWidget* w) {
    if (!w) return {};
    if (auto* f = qobject_cast<const TfbCOLOR_FORM*>(w)) return f->componentName();
    if (!w->objectName().isEmpty()) return w->objectName();
    return QString::fromLatin1(w->metaObject()->className());
}

QStringList versionEntries() {
    // The executable's own version resource where it has one (Windows); elsewhere the same
    // entries from the compiled-in version.
    if (const auto texts = platform::executableVersionTexts(); !texts.empty()) {
        QStringList l;
        for (const std::string& t : texts) l << qs(t);
        return l;
    }
    const QString version = qs(Get_MAIN_Version_Full());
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

TMyExceptionControl::TMyExceptionControl(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("MyExceptionControl1"));
}

TMyExceptionControl::~TMyExceptionControl() {
    setAutoEnable(false);
}

void TMyExceptionControl::setAutoEnable(bool on) {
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
    head += QStringLiteral("\r\n") + report.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    f.write(head.toUtf8());
}

QString TMyExceptionControl::takeScreenshot(const QString& imagesPath, const QString& userName,
                                            const QDateTime& time) {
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

QStringList TMyExceptionControl::splitRecipients(const QString& addresses) {
    QStringList out;
    for (const QString& part : addresses.split(QLatin1Char(';'))) {
        const QString t = part.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

ErrorMail TMyExceptionControl::composeMail(const QString& addresses, const QString& userText,
                                           const QString& report, const QString& screenshot) {
    ErrorMail m;
    m.recipients = splitRecipients(addresses);
    m.subject = QStringLiteral("4# Raport błędu: ") + qs(ProgramDisplayName);
    QString r = report;
    r.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QString u = userText;
    u.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    m.body = QStringLiteral("Informacje dodatkowe:\r\n\r\n") + u + QStringLiteral("\r\n\r\n") + r +
             QStringLiteral("\r\n\r\n") + QStringLiteral("Wersje bibliotek:") + QStringLiteral("\r\n");
    if (!screenshot.isEmpty()) m.attachments << screenshot;
    return m;
}

QString TMyExceptionControl::supportEmailFromSettings() {
    if (Path_DATA.empty()) return {};
    try {
        return qs(IniFile(ProgramIni()).readString("SUPPORT", "Email", "pomoc@kolvarenta.pl"));
    } catch (const std::exception&) {
        return QStringLiteral("pomoc@kolvarenta.pl");
    }
}

bool TMyExceptionControl::systemHasInternetConnection() {
#ifdef _WIN32
    return platform::internetGetConnectedState();
#else
    // NetworkManager's answer where it gives one, else a default route.
    if (QNetworkInformation::instance() ||
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        switch (QNetworkInformation::instance()->reachability()) {
            case QNetworkInformation::Reachability::Online:
                return true;
            case QNetworkInformation::Reachability::Disconnected:
            case QNetworkInformation::Reachability::Local:
                return false;
            default:
                break;
        }
    }
    QFile f(QStringLiteral("/proc/net/route"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    f.readLine();  // header
    while (!f.atEnd()) {
        const QList<QByteArray> cols = f.readLine().simplified().split(' ');
        // Iface Destination Gateway Flags ...: a default route that is up.
        if (cols.size() > 3 && cols[1] == "00000000" && (cols[3].toInt(nullptr, 16) & 0x1)) return true;
    }
    return false;
#endif
}

DisabledWindows::DisabledWindows() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->isEnabled()) {
            w->setEnabled(false);
            m_windows << w;
        }
    }
}

DisabledWindows::~DisabledWindows() {
    for (auto& w : m_windows)
        if (w) w->setEnabled(true);
}

void TMyExceptionControl::sendMailWithSystemClient(const ErrorMail& mail, QWidget* owner) {
#ifdef _WIN32
    sendMailWithMapi(mail, owner);
#else
    (void)owner;
    sendMailWithXdgEmail(mail);
#endif
}

void TMyExceptionControl::sendMailWithXdgEmail(const ErrorMail& mail) {
    QStringList args{QStringLiteral("--utf8")};
    args << QStringLiteral("--subject") << mail.subject;
    // One argument may hold at most 128 KiB on Linux.
    args << QStringLiteral("--body") << mail.body.left(60000);
    for (const QString& a : mail.attachments) args << QStringLiteral("--attach") << a;
    // A recipient that looks like an option would be read as one.
    for (const QString& r : mail.recipients)
        if (!r.startsWith(QLatin1Char('-'))) args << r;

    DisabledWindows disabled;

    QProcess proc;
    proc.setProgram(QStringLiteral("xdg-email"));
    proc.setArguments(args);
    QEventLoop loop;
    QObject::connect(&proc, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&proc, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    proc.start();
    if (!proc.waitForStarted(10000))
        throw KvError("Nie można uruchomić programu pocztowego (xdg-email): " + us(proc.errorString()));
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    if (proc.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (proc.state() != QProcess::NotRunning) return;  // the client is still open; it owns the mail now
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0)
        throw KvError("Nie udało się otworzyć nowej wiadomości w programie pocztowym (xdg-email, kod " +
                      std::to_string(proc.exitCode()) + ").");
}

void TMyExceptionControl::ShowException(const CaughtError& error) {
    if (m_terminating) return;
    int inProgress = 0;
    {
        std::lock_guard<std::mutex> g(m_lock);
        inProgress = ++m_inProgress;
    }
    auto done = qScopeGuard([this] {
        std::lock_guard<std::mutex> g(m_lock);
        --m_inProgress;
        ShowExceptionForm = true;
    });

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
    if (!ShowExceptionForm) return;

    QWidget* active = QApplication::activeWindow();
    const QDateTime time = QDateTime::currentDateTime();
    QWidget* owner = qobject_cast<QWidget*>(parent());
    if (owner) owner = owner->window();
    TFExceptionDlg dlg(this, owner ? owner : active);
    dlg.errorClassName = error.className;
    dlg.errorTime = time;
    const QStringList report = buildReport(error, time, active);
    dlg.setReport(report);
    appendToLog(LogFileName, UserName, report);
    if (inProgress == 1) dlg.screenshotFile = takeScreenshot(ImagesPath, UserName, time);
    if (isSuppressed(report)) return;
    if (runDialog)
        runDialog(dlg);
    else
        dlg.exec();
}

#ifndef _WIN32
// --- crash signals ----------------------------------------------------------------------------

namespace {

char g_crashLog[4096] = {0};
char g_activeWindow[256] = "NIL";
volatile std::sig_atomic_t g_inCrash = 0;

void writeAll(int fd, const std::string& s) {
    const char* p = s.data();
    std::size_t left = s.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGBUS:
            return "SIGBUS";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "SIGNAL";
    }
}

const char* signalText(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "Naruszenie ochrony pamięci";
        case SIGFPE:
            return "Błąd operacji arytmetycznej (np. dzielenie przez zero)";
        case SIGILL:
            return "Niedozwolona instrukcja procesora";
        case SIGBUS:
            return "Błąd magistrali";
        case SIGABRT:
            return "Program przerwany";
        default:
            return "Sygnał systemowy";
    }
}

// Runs on a dying process: plain C++ and system calls only, no Qt.
void crashHandler(int sig) {
    if (g_inCrash) _exit(128 + sig);
    g_inCrash = 1;
    if (g_crashLog[0]) {
        const int fd = ::open(g_crashLog, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            char when[32] = {0};
            const std::time_t t = std::time(nullptr);
            std::tm tmv{};
            localtime_r(&t, &tmv);
            std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tmv);
            std::string r = "Error. Date: ";
            r += std::string(when, 10) + " Time: " + std::string(when + 11) + " \r\n";
            r += std::string(signalName(sig)) + "\r\n" + signalText(sig) + "\r\n\r\n";
            r += std::string("Czas: ") + when + "\r\n";
            r += std::string("Okno: ") + g_activeWindow + "\r\n";
            r += std::string(39, '-') + "\r\n\r\n";
            boost::stacktrace::stacktrace st;
            std::string site;
            std::string stack;
            for (const auto& f : st) {
                const std::string name = f.name();
                if (name.empty() || name.find("crashHandler") != std::string::npos ||
                    name.find("boost::stacktrace") != std::string::npos ||
                    name.find("__restore_rt") != std::string::npos ||
                    name.find("killpg") != std::string::npos)
                    continue;
                std::string line = name;
                if (f.source_line() > 0)
                    line += " (" + f.source_file() + ":" + std::to_string(f.source_line()) + ")";
                if (site.empty())
                    site = "Exception " + std::string(signalName(sig)) + " at " +
                           boost::stacktrace::to_string(f);
                stack += line + "\r\n";
            }
            r += site + "\r\n\r\n" + std::string(39, '-') + "\r\n CallStack:\r\n" + std::string(39, '-') +
                 "\r\n";
            r += stack + "\r\n\r\n";
            writeAll(fd, r);
            ::close(fd);
        }
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

void TMyExceptionControl::installCrashHandler(const QString& logFile) {
    const QByteArray path = QFile::encodeName(logFile);
    std::strncpy(g_crashLog, path.constData(), sizeof g_crashLog - 1);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::focusWindowChanged, app, [](QWindow*) {
            const QWidget* w = QApplication::activeWindow();
            const QByteArray n = w ? windowName(w).toUtf8() : QByteArray("NIL");
            std::strncpy(g_activeWindow, n.constData(), sizeof g_activeWindow - 1);
        });
    }
    // Its own stack, so that a stack overflow can still be reported.
    static std::vector<char> altStack(1 << 16);
    stack_t ss{};
    ss.ss_sp = altStack.data();
    ss.ss_size = altStack.size();
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_handler = crashHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int sig : {SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGABRT}) sigaction(sig, &sa, nullptr);
}

#else
// --- crash handler (Windows) ------------------------------------------------------------------

namespace {

wchar_t g_crashLog[4096] = {0};
char g_activeWindow[256] = "NIL";
volatile LONG g_inCrash = 0;

const char* exceptionName(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
            return "EXCEPTION_ACCESS_VIOLATION";
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
            return "EXCEPTION_INT_DIVIDE_BY_ZERO";
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
            return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
        case EXCEPTION_ILLEGAL_INSTRUCTION:
            return "EXCEPTION_ILLEGAL_INSTRUCTION";
        case EXCEPTION_STACK_OVERFLOW:
            return "EXCEPTION_STACK_OVERFLOW";
        case EXCEPTION_IN_PAGE_ERROR:
            return "EXCEPTION_IN_PAGE_ERROR";
        case EXCEPTION_DATATYPE_MISALIGNMENT:
            return "EXCEPTION_DATATYPE_MISALIGNMENT";
        default:
            return "EXCEPTION";
    }
}

const char* exceptionText(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
            return "Naruszenie ochrony pamięci";
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
            return "Błąd operacji arytmetycznej (np. dzielenie przez zero)";
        case EXCEPTION_ILLEGAL_INSTRUCTION:
            return "Niedozwolona instrukcja procesora";
        case EXCEPTION_STACK_OVERFLOW:
            return "Przepełnienie stosu";
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_DATATYPE_MISALIGNMENT:
            return "Błąd magistrali";
        default:
            return "Wyjątek systemowy";
    }
}

// The same report as the crash signals give on Linux, appended to the crash log.
void writeCrashReport(const char* name, const char* text, const void* address) {
    if (!g_crashLog[0]) return;
    const HANDLE h = CreateFileW(g_crashLog, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    SYSTEMTIME t;
    GetLocalTime(&t);
    char date[16], time[16], addr[32];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
    std::snprintf(time, sizeof time, "%02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
    std::snprintf(addr, sizeof addr, "0x%p", address);
    std::string r = std::string("Error. Date: ") + date + " Time: " + time + " \r\n";
    r += std::string(name) + "\r\n" + text + "\r\n\r\n";
    r += std::string("Czas: ") + date + " " + time + "\r\n";
    r += std::string("Okno: ") + g_activeWindow + "\r\n";
    r += std::string(39, '-') + "\r\n\r\n";
    r += std::string("Exception ") + name + " at " + addr + "\r\n\r\n";
    r += std::string(39, '-') + "\r\n CallStack:\r\n" + std::string(39, '-') + "\r\n";
    boost::stacktrace::stacktrace st;
    for (const auto& f : st) {
        std::string line = f.name();
        if (line.find("writeCrashReport") != std::string::npos ||
            line.find("crashFilter") != std::string::npos)
            continue;
        if (line.empty()) line = boost::stacktrace::to_string(f);
        r += line + "\r\n";
    }
    r += "\r\n\r\n";
    DWORD written = 0;
    WriteFile(h, r.data(), static_cast<DWORD>(r.size()), &written, nullptr);
    CloseHandle(h);
}

LONG WINAPI crashFilter(EXCEPTION_POINTERS* info) {
    if (InterlockedExchange(&g_inCrash, 1) != 0) return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD* rec = info ? info->ExceptionRecord : nullptr;
    const DWORD code = rec ? rec->ExceptionCode : 0;
    writeCrashReport(exceptionName(code), exceptionText(code), rec ? rec->ExceptionAddress : nullptr);
    // The process ends with the exception's code, as a crashed one does, but without the
    // system's crash dialog or debugger: the report is written already.
    TerminateProcess(GetCurrentProcess(), code ? static_cast<UINT>(code) : 3u);
    return EXCEPTION_EXECUTE_HANDLER;
}

void abortHandler(int) {
    if (InterlockedExchange(&g_inCrash, 1) == 0) writeCrashReport("SIGABRT", "Program przerwany", nullptr);
    // The exit code the C runtime gives an aborted program.
    TerminateProcess(GetCurrentProcess(), 3u);
}

}  // namespace

void TMyExceptionControl::installCrashHandler(const QString& logFile) {
    const std::wstring path = QDir::toNativeSeparators(logFile).toStdWString();
    wcsncpy(g_crashLog, path.c_str(), sizeof g_crashLog / sizeof g_crashLog[0] - 1);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::focusWindowChanged, app, [](QWindow*) {
            const QWidget* w = QApplication::activeWindow();
            const QByteArray n = w ? windowName(w).toUtf8() : QByteArray("NIL");
            std::strncpy(g_activeWindow, n.constData(), sizeof g_activeWindow - 1);
        });
    }
    // Room on the stack for the report after a stack overflow.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
    SetUnhandledExceptionFilter(crashFilter);
    std::signal(SIGABRT, abortHandler);
}

#endif

}  // namespace kv
