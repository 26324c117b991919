// The error mail of TMyExceptionControl: the report composed as a new message in the user's
// mail client (Simple MAPI on Windows, xdg-email elsewhere), the recipients from the program
// settings, and the program's windows disabled while the client's compose window is open.

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <string>

#include "framework/core/AppPaths.h"
#include "framework/core/Errors.h"
#include "framework/core/IniFile.h"
#include "framework/gui/MapiMail.h"
#include "framework/gui/QtText.h"
#include "framework/gui/TMyExceptionControl.h"

namespace kv {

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

QStringList TMyExceptionControl::xdgEmailArguments(const ErrorMail& mail) {
    QStringList args{QStringLiteral("--utf8")};
    args << QStringLiteral("--subject") << mail.subject;
    // The body goes with the platform's line ends: xdg-email makes each LF a CR LF of the
    // mailto: address itself, so a CR LF given to it would reach the client as CR CR LF.
    QString body = mail.body;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // One argument may hold at most 128 KiB on Linux.
    args << QStringLiteral("--body") << body.left(60000);
    for (const QString& a : mail.attachments) args << QStringLiteral("--attach") << a;
    // A recipient that looks like an option would be read as one.
    for (const QString& r : mail.recipients)
        if (!r.startsWith(QLatin1Char('-'))) args << r;
    return args;
}

void TMyExceptionControl::sendMailWithXdgEmail(const ErrorMail& mail) {
    const QStringList args = xdgEmailArguments(mail);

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

}  // namespace kv
