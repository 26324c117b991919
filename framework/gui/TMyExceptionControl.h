#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

#include "framework/gui/KvApplication.h"

class QWidget;

namespace kv {

class TFExceptionDlg;

// A mail composed in the user's mail client.
struct ErrorMail {
    QStringList recipients;
    QString subject;
    QString body;
    QStringList attachments;
};

// The program's visible windows, disabled while a mail client's compose window is open and
// enabled again when this goes out of scope.
class DisabledWindows final {
  public:
    DisabledWindows();
    ~DisabledWindows();
    DisabledWindows(const DisabledWindows&) = delete;
    DisabledWindows& operator=(const DisabledWindows&) = delete;

  private:
    QList<QPointer<QWidget>> m_windows;
};

// Takes over the exceptions that escape event handlers and shows each in TFExceptionDlg, with a
// report that can be logged, copied and mailed to support. Place one on the main window:
//
//   auto* ec = new TMyExceptionControl(mainWindow);
//   ec->EmailAddress = TMyExceptionControl::supportEmailFromSettings();
//   ec->ShowDouble = false;
//   ec->setAutoEnable(true);
//
// The application must be a KvApplication for handlers' exceptions to arrive here.
class TMyExceptionControl final : public QObject {
    Q_OBJECT
  public:
    explicit TMyExceptionControl(QObject* parent = nullptr);
    ~TMyExceptionControl() override;

    // Installs the handler (keeping the previous one) and turns on stack tracing; clearing it
    // restores the previous handler.
    void setAutoEnable(bool on);
    bool AutoEnable() const { return m_installed; }

    QString EmailAddress;  // recipients, separated by ";"
    bool ShowExceptionForm = true;
    bool ShowDouble = false;  // false: a second error during an open report asks to end
    int HelpContext = 0;
    QString LogFileName;  // empty: no log
    QString ImagesPath;   // empty: no screenshot
    QString UserName;

    // The handler the application calls. An expected failure (CaughtError::expected) is shown in
    // an error box with its message and logged without a call stack; every other one opens the
    // exception dialog.
    void OnException(const CaughtError& error);
    void ShowException(const CaughtError& error);

    // The report text, line by line.
    static QStringList buildReport(const CaughtError& error, const QDateTime& time,
                                   const QWidget* activeWindow);
    // Appends the report to `logFile`; failures are ignored.
    static void appendToLog(const QString& logFile, const QString& userName, const QStringList& report);
    // Saves a capture of the whole screen; returns the file name, or empty when none was saved.
    static QString takeScreenshot(const QString& imagesPath, const QString& userName, const QDateTime& time);
    // Recipients of `addresses` split at ";", trimmed, empty parts left out.
    static QStringList splitRecipients(const QString& addresses);
    static ErrorMail composeMail(const QString& addresses, const QString& userText, const QString& report,
                                 const QString& screenshot);
    // ProgramIni [SUPPORT] "Email".
    static QString supportEmailFromSettings();

    // Report lines that show no dialog.
    static bool isSuppressed(const QStringList& report);

    int reportsInProgress() const;
    bool terminating() const { return m_terminating; }

    // Seams, set by tests; the defaults show the real boxes and run the real programs.
    // The double-error question: true for Yes.
    std::function<bool(const QString& title, const QString& text)> askDoubleError;
    // Runs the dialog modally.
    std::function<void(TFExceptionDlg& dialog)> runDialog;
    // Opens the compose window; throws KvError when no mail client can be started.
    std::function<void(const ErrorMail& mail)> sendMail;
    // The system's answer whether an internet connection exists.
    std::function<bool()> internetConnected;
    // The error box of an expected failure and of a mail client that cannot be reached.
    static void showErrorBox(const QString& text);

    // The default of sendMail: Simple MAPI on Windows (owned by `owner`), elsewhere
    // sendMailWithXdgEmail.
    static void sendMailWithSystemClient(const ErrorMail& mail, QWidget* owner);
    // xdg-email with the recipients, --subject, --body and --attach as separate arguments (no
    // shell), the program's windows disabled while it runs.
    static void sendMailWithXdgEmail(const ErrorMail& mail);
    static QStringList xdgEmailArguments(const ErrorMail& mail);

    // A crash (Linux: SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGABRT; Windows: an unhandled structured
    // exception or abort) writes a report with the call stack to `logFile` before the program
    // ends as it would have (on Windows with the exception's code, without the system's crash
    // dialog).
    static void installCrashHandler(const QString& logFile);
    // The name a report gives a window: its component name, object name or class.
    static QString windowName(const QWidget* w);

  private:
    bool m_installed = false;
    KvApplication::ExceptionHandler m_previous;
    mutable std::mutex m_lock;
    int m_inProgress = 0;
    bool m_terminating = false;
};

}  // namespace kv
