/*
 * Drives TMyExceptionControl with real exceptions and checks the reports, questions, mails and log
 * files that result. Most errors start in Thrower, whose event handler throws while KvApplication
 * dispatches the event. The init slot replaces the dialog, the double-error question and the
 * connection check with lambdas that record into members, so nothing waits for a user. A test
 * hooks m_whileOpen to act while a report is still open, which is how double errors are produced.
 * The same executable also serves as a crashing child process when main finds KV_TEST_CRASH_LOG in
 * the environment.
 */
#include <QClipboard>
#include <QDir>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <csignal>

#include "framework/core/AppPaths.h"
#include "framework/core/Errors.h"
#include "framework/gui/KvApplication.h"
#include "framework/gui/TFExceptionDlg.h"
#include "framework/gui/TMyExceptionControl.h"
#include "framework/gui/TfbGET.h"
#include "framework/gui/tests/TestSupport.h"

using namespace kv;

namespace {

// A fault of the program itself: it gets the report with the call stack.
[[gnu::noinline]] void zapiszPlikStada(const std::string& path) {
    // The function is kept out of line so it has a stack frame of its own:
    // reportOfAnEscapedException looks for its name at the throw site and in the first stack line.
    throw KvError("Nie można zapisać pliku stada " + path);
}

// A failure of the world around the program: its message, no report.
[[gnu::noinline]] void zapiszNaPelnyDysk(const std::string& path) {
    // The frame name matters here as well, but the other way round: the log of this error must not
    // contain it.
    throw IoError("Nie można zapisać pliku: " + path + " (brak miejsca na dysku)", path);
}

// Kept out of line because crashSignalWritesTheLog searches the logged stack for this name.
[[gnu::noinline]] int crashByDivision(int divisor) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers report a division by zero themselves and exit normally.
    (void)divisor;
    // Raises the signal directly, so the handler still logs SIGFPE without a division taking
    // place.
    std::raise(SIGFPE);
    return 0;
#else
    // A volatile divisor has to be read at run time, so the compiler cannot fold or drop the
    // division; main passes 0.
    volatile int d = divisor;
    return 100 / d;
#endif
}

// Cleanup that throws and catches on its own while the real exception unwinds past it.
struct NoisyCleanup {
    // The inner exception must be caught before the destructor ends, because one that leaves a
    // destructor during unwinding calls std::terminate. It is thrown later than the real error, so
    // a handler that kept the stack of the latest throw would report the wrong place.
    ~NoisyCleanup() {
        try {
            throw std::logic_error("handled inside the cleanup");
        } catch (const std::logic_error&) {
        }
    }
};

// Throws from inside its event handler, the way a button handler would.
class Thrower final : public QObject {
  public:
    // Only the start of this text matters unless it begins with "List": other values are not used
    // in the error, which then has the fixed wording of the two helper functions.
    QString message = QStringLiteral("Nie można zapisać pliku stada");
    // True selects the IoError, unless message begins with "List", which is tested first.
    bool expected = false;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            // Must be constructed before the throws below so that its destructor runs while they
            // unwind.
            NoisyCleanup cleanup;
            if (message.startsWith(u"List")) throw std::out_of_range(message.toStdString());
            if (expected) zapiszNaPelnyDysk("/tmp/stado.xls");
            zapiszPlikStada("/tmp/stado.xls");
        }
        // Reached only by events of other types, since zapiszPlikStada ends the User branch by
        // throwing.
        return QObject::event(e);
    }
    void fire() {
        QEvent e(QEvent::User);
        // sendEvent delivers at once, unlike postEvent, so the event may live on the stack and the
        // tests can check the outcome straight after fire.
        QCoreApplication::sendEvent(this, &e);
    }
};

class TfMainTest final : public TfbGET {
    Q_OBJECT
  public:
    // This object name is what the report prints after "Okno: ".
    TfMainTest() { setObjectName(QStringLiteral("fMainTest")); }
};

}  // namespace

// Holds the window, the control under test and the recordings. QtTest calls init and cleanup
// around each test function, so no window, hook or recorded text carries over, while m_dir and the
// files in it last for the whole run.
class TestExceptions : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir m_dir;
    // Declared before m_ec, which is given a pointer to this window, so that destruction in
    // reverse order ends the control first.
    std::unique_ptr<TfMainTest> m_main;
    std::unique_ptr<TMyExceptionControl> m_ec;
    QStringList m_reports;  // report text of every dialog run
    QStringList m_questions;
    // The answer given to the double-error question: true ends the program, false goes on to a
    // second dialog.
    bool m_answerYes = false;
    // Runs inside the replaced runDialog after the report has been recorded, so m_reports.size()
    // is already 1 during the first dialog.
    std::function<void(TFExceptionDlg&)> m_whileOpen;

  private Q_SLOTS:
    void initTestCase() {
        kvtest::setUpProgram(m_dir);
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Kolvarenta Didazazov Ozevo"));
    }

    void init() {
        m_reports.clear();
        m_questions.clear();
        m_answerYes = false;
        m_whileOpen = nullptr;
        m_main = std::make_unique<TfMainTest>();
        m_main->show();
        m_main->activateWindow();
        // Activation is asynchronous. If it fails, QVERIFY leaves init and QtTest does not run the
        // test function.
        QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
        m_ec = std::make_unique<TMyExceptionControl>(m_main.get());
        // With false a second error asks first; showDoubleSkipsTheQuestion covers the other value.
        m_ec->ShowDouble = false;
        m_ec->internetConnected = [] { return true; };
        m_ec->askDoubleError = [this](const QString& title, const QString& text) {
            m_questions << title + u'|' + text;
            return m_answerYes;
        };
        // Takes the place of showing the dialog. Returning from this lambda counts as the user
        // closing the report.
        m_ec->runDialog = [this](TFExceptionDlg& dlg) {
            m_reports << dlg.reportText();
            if (m_whileOpen) m_whileOpen(dlg);
        };
        // Comes last, so the control starts to receive errors only when the hooks above are in
        // place.
        m_ec->setAutoEnable(true);
    }

    void cleanup() {
        // The control goes first because it was created with a pointer to the window.
        m_ec.reset();
        m_main.reset();
    }

    void reportOfAnEscapedException() {
        Thrower t;
        // Through the event loop, as an error in a window's handler arrives.
        QTimer::singleShot(0, &t, [&t] { t.fire(); });
        // The timer fires only once events are processed, so the check polls instead of comparing
        // once.
        QTRY_COMPARE(m_reports.size(), 1);
        const QStringList lines = m_reports[0].split(u'\n');
        QCOMPARE(lines.value(0), QStringLiteral("kv::KvError"));
        QCOMPARE(lines.value(1), QStringLiteral("Nie można zapisać pliku stada /tmp/stado.xls"));
        QCOMPARE(lines.value(2), QString());
        QVERIFY2(QRegularExpression(QStringLiteral("^Czas: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                     .match(lines.value(3))
                     .hasMatch(),
                 qPrintable(lines.value(3)));
        QCOMPARE(lines.value(4), QStringLiteral("Okno: fMainTest"));
        QCOMPARE(lines.value(5), QString(39, u'-'));
        QCOMPARE(lines.value(6), QString());
#ifdef _WIN32
        // The debugging engine cannot read MinGW's debug information: the site is an address.
        QVERIFY2(QRegularExpression(QStringLiteral("^Exception kv::KvError at 0x[0-9A-Fa-f]+ in .+\\.exe$"))
                     .match(lines.value(7))
                     .hasMatch(),
                 qPrintable(lines.value(7)));
#else
        // The throw site, resolved from the debug information.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^Exception kv::KvError in .*zapiszPlikStada.*, line \\d+ of "
                                              "ExceptionsTest\\.cpp$"))
                .match(lines.value(7))
                .hasMatch(),
            qPrintable(lines.value(7)));
#endif
        QCOMPARE(lines.value(8), QString());
        QCOMPARE(lines.value(9), QString(39, u'-'));
        QCOMPARE(lines.value(10), QStringLiteral(" CallStack:"));
        QCOMPARE(lines.value(11), QString(39, u'-'));
#ifdef _WIN32
        QVERIFY2(lines.value(12).contains(QStringLiteral(".exe")), qPrintable(lines.value(12)));
#else
        // The stack is the one of the throw: the throwing routine first, its caller next.
        QVERIFY2(lines.value(12).contains(u"zapiszPlikStada"), qPrintable(lines.value(12)));
        // The handler that called the throwing routine must be on the stack too, which shows that
        // the stack was taken before unwinding removed its frame.
        QVERIFY2(m_reports[0].contains(u"Thrower::event"), qPrintable(m_reports[0]));
#endif
        QVERIFY(m_reports[0].contains(QStringLiteral("FileVersion=") + qs(Get_MAIN_Version_Full())));
        // The count must drop back to 0 when the dialog ends, or the next error would be taken for
        // a double one.
        QCOMPARE(m_ec->reportsInProgress(), 0);
    }

    // Throws in the event loop of a second thread and notes which thread the dialog runs on. The
    // default QThread::run provides that loop.
    void workerThreadErrorIsReportedOnTheGuiThread() {
        QThread worker;
        worker.start();
        QObject onWorker;
        // A timer started with this object as context runs its lambda in the object's thread, so
        // moving it decides where the exception is thrown.
        onWorker.moveToThread(&worker);
        QThread* reportedOn = nullptr;
        m_whileOpen = [&](TFExceptionDlg&) { reportedOn = QThread::currentThread(); };
        QTimer::singleShot(0, &onWorker, [] { zapiszPlikStada("/tmp/w.xls"); });
        QTRY_COMPARE(m_reports.size(), 1);
        QCOMPARE(reportedOn, QCoreApplication::instance()->thread());
        QVERIFY(m_reports[0].startsWith(QStringLiteral("kv::KvError\n")));
        // A QThread must not be destroyed while it runs. After wait the thread is over, so both
        // local objects can be destroyed from this one.
        worker.quit();
        worker.wait();
    }

    void doubleErrorAnsweredNoShowsASecondDialog() {
        Thrower t;
        m_whileOpen = [&](TFExceptionDlg&) {
            // Throws again only from the first dialog. The second one sees a size of 2 and
            // returns, which stops an endless chain of errors.
            if (m_reports.size() == 1) t.fire();
        };
        t.fire();
        QCOMPARE(m_questions.size(), 1);
        QCOMPARE(m_questions[0], QStringLiteral("Kolvarenta Didazazov Ozevo|Wystąpił podwójny błąd.\r\n\r\n"
                                                "Zakończyć aplikację?"));
        // Two reports: the first error's, and after the answer No the second error's, opened
        // inside the first.
        QCOMPARE(m_reports.size(), 2);
        QVERIFY(!m_ec->terminating());
        QCOMPARE(m_ec->reportsInProgress(), 0);
    }

    // With Yes the second error leaves a question but no report, so the counts stay at one each.
    // The control then stays in its terminating state, and the third error, thrown after the first
    // dialog has returned, adds neither.
    void doubleErrorAnsweredYesEndsAndIgnoresLaterErrors() {
        Thrower t;
        m_answerYes = true;
        m_whileOpen = [&](TFExceptionDlg&) {
            if (m_reports.size() == 1) t.fire();
        };
        t.fire();
        QCOMPARE(m_questions.size(), 1);
        QCOMPARE(m_reports.size(), 1);
        QVERIFY(m_ec->terminating());
        t.fire();
        QCOMPARE(m_reports.size(), 1);
        QCOMPARE(m_questions.size(), 1);
    }

    void showDoubleSkipsTheQuestion() {
        Thrower t;
        // The second error now opens its dialog directly: two reports as with the answer No, but
        // no question.
        m_ec->ShowDouble = true;
        m_whileOpen = [&](TFExceptionDlg&) {
            if (m_reports.size() == 1) t.fire();
        };
        t.fire();
        QVERIFY(m_questions.isEmpty());
        QCOMPARE(m_reports.size(), 2);
    }

    void suppressedReportIsLoggedWithoutDialog() {
        const QString log = m_dir.filePath(QStringLiteral("errors.log"));
        m_ec->LogFileName = log;
        m_ec->UserName = QStringLiteral("jan");
        Thrower t;
        // The "List" prefix makes Thrower raise std::out_of_range with this text, the error that
        // is expected in the log but not in a dialog.
        t.message = QStringLiteral("List index out of bounds (7)");
        t.fire();
        QVERIFY(m_reports.isEmpty());
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // The header line ends with a space after the user name, then CRLF; class name and message
        // follow on lines of their own.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^Error\\. Date: .+ Time: \\d\\d:\\d\\d:\\d\\d User: jan \r\n"
                                              "std::out_of_range\r\nList index out of bounds \\(7\\)\r\n"))
                .match(text)
                .hasMatch(),
            qPrintable(text.left(200)));
        QVERIFY(text.endsWith(u"\r\n"));
    }

    void screenshotAtTheFirstError() {
        QTemporaryDir images;
        m_ec->ImagesPath = images.path();
        m_ec->UserName = QStringLiteral("jan");
        QString shot;
        // The path is copied while the dialog exists, as the reference is good only during the
        // call.
        m_whileOpen = [&](TFExceptionDlg& dlg) { shot = dlg.screenshotFile; };
        Thrower t;
        t.fire();
        QVERIFY(!shot.isEmpty());
        // The file name is the user name, eight digits, six digits and the extension, joined by
        // hyphens.
        QVERIFY2(QRegularExpression(QStringLiteral("/jan-\\d{8}-\\d{6}\\.jpg$")).match(shot).hasMatch(),
                 qPrintable(shot));
        QCOMPARE(QImageReader(shot).format(), QByteArray("jpeg"));

        // A folder that does not exist means no screenshot.
        m_ec->ImagesPath = m_dir.filePath(QStringLiteral("brak"));
        // The first report is closed, so this is a new first error and not a double one. The
        // lambda overwrites shot, which until then holds the earlier path.
        t.fire();
        QVERIFY(shot.isEmpty());
    }

    // Covers the ways to send or copy a report from the dialog, first without a connection and
    // with addresses, then with a connection and no address.
    void mailRecipientsAndButtons() {
        QList<ErrorMail> mails;
        m_ec->sendMail = [&](const ErrorMail& m) { mails << m; };
        // The stray spaces and the empty entry between the semicolons are deliberate: exactly two
        // trimmed recipients must come out.
        m_ec->EmailAddress = QStringLiteral("  pomoc@zilk.pl ; ;  bledy@zilk.pl  ");
        // Being offline disables BSend but leaves Button1 usable.
        m_ec->internetConnected = [] { return false; };
        m_whileOpen = [&](TFExceptionDlg& dlg) {
            dlg.show();
            // A failing check in this lambda returns from the lambda only, so the test function
            // carries on after fire and its later checks still run.
            QCOMPARE(dlg.BSend->text(),
                     QStringLiteral("Wyślij programem: '") + qs(ProgramDisplayName) + u'\'');
            QVERIFY(!dlg.BSend->isEnabled());
            QVERIFY(dlg.Button1->isEnabled());
            dlg.Memo1->setPlainText(QStringLiteral("Kliknąłem eksport"));
            QTest::mouseClick(dlg.Button1, Qt::LeftButton);
            // Enter sends as the send button would, even while it is disabled.
            QTest::keyClick(dlg.Edit1, Qt::Key_Return);
            // The window sees Enter before the free-text field does; Shift+Enter is a new line.
            QTest::keyClick(dlg.Memo1, Qt::Key_Return, Qt::ShiftModifier);
            // One mail from the click and one from Enter in Edit1; Shift+Enter adds a line and
            // sends nothing.
            QCOMPARE(mails.size(), 2);
            QTest::keyClick(dlg.Memo1, Qt::Key_Return);
            QCOMPARE(mails.size(), 3);
            QCOMPARE(dlg.Memo1->toPlainText().count(u'\n'), 1);
            // The memo separates lines with LF while the mail body uses CRLF, so the expected text
            // is converted before the search.
            QVERIFY(mails[2].body.contains(dlg.Memo1->toPlainText().replace(u'\n', QStringLiteral("\r\n"))));
            dlg.BCopyClick();
            QCOMPARE(QGuiApplication::clipboard()->text(), dlg.reportText());
            dlg.hide();
        };
        Thrower t;
        t.fire();
        QCOMPARE(mails.size(), 3);
        QCOMPARE(mails[0].recipients,
                 QStringList({QStringLiteral("pomoc@zilk.pl"), QStringLiteral("bledy@zilk.pl")}));
        QCOMPARE(mails[0].subject, QStringLiteral("4# Raport błędu: ") + qs(ProgramDisplayName));
        // The first mail was sent before Shift+Enter, so its body has the user's text as a single
        // line, followed by the report.
        QVERIFY(mails[0].body.startsWith(
            QStringLiteral("Informacje dodatkowe:\r\n\r\nKliknąłem eksport\r\n\r\n"
                           "kv::KvError\r\nNie można zapisać pliku stada /tmp/stado.xls\r\n")));
        QVERIFY(mails[0].body.endsWith(QStringLiteral("\r\n\r\nWersje bibliotek:\r\n")));
        QVERIFY(mails[0].attachments.isEmpty());

        // Without an address the send button composes nothing; "Wyślij O&utlookiem" still does.
        mails.clear();
        // The connection is restored below, which leaves the missing address as the only reason
        // for the send button to do nothing.
        m_ec->EmailAddress.clear();
        m_ec->internetConnected = [] { return true; };
        m_whileOpen = [&](TFExceptionDlg& dlg) {
            // The handlers are called directly, so the result does not depend on whether the
            // buttons are enabled.
            dlg.BSendClick();
            dlg.Button1Click();
        };
        t.fire();
        QCOMPARE(mails.size(), 1);
        QVERIFY(mails[0].recipients.isEmpty());
    }

    void failingMailClientIsToldOnce() {
        kvtest::MessageRecorder boxes;
        m_ec->EmailAddress = QStringLiteral("pomoc@zilk.pl");
        // Throws from within a button's handler while the report is open. If the exception
        // escaped, it would count as a double error and show up in m_questions.
        m_ec->sendMail = [](const ErrorMail&) { throw KvError("Nie można uruchomić programu pocztowego"); };
        m_whileOpen = [&](TFExceptionDlg& dlg) {
            dlg.show();
            QTest::mouseClick(dlg.Button1, Qt::LeftButton);
            dlg.hide();
        };
        Thrower t;
        t.fire();
        // One message that says what to do, no double-error question, no second report.
        QVERIFY(m_questions.isEmpty());
        QCOMPARE(m_reports.size(), 1);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Bład..."));
        QCOMPARE(
            boxes.boxes[0].text,
            QStringLiteral("Nie udało się otworzyć programu pocztowego, więc raportu nie wysłano. Skopiuj "
                           "raport przyciskiem „Kopiuj” i wyślij go na adres: pomoc@zilk.pl.\n"
                           "Szczegóły: Nie można uruchomić programu pocztowego"));
        QCOMPARE(m_ec->reportsInProgress(), 0);
    }

    // A failure of the registry, the network or a file is no fault of the program: the user
    // reads its message in an error box, the log gets it without a call stack, and no report
    // dialog opens.
    void expectedFailureShowsItsMessageWithoutAReport() {
        kvtest::MessageRecorder boxes;
        const QString log = m_dir.filePath(QStringLiteral("expected.log"));
        // m_dir is shared by all tests, so a leftover log could satisfy or spoil the text checks
        // below.
        QFile::remove(log);
        m_ec->LogFileName = log;
        Thrower t;
        t.expected = true;
        QTimer::singleShot(0, &t, [&t] { t.fire(); });
        // The message box is the sign that the error has been handled; no dialog runs, so
        // m_reports cannot serve for waiting.
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QVERIFY(m_reports.isEmpty());
        QVERIFY(m_questions.isEmpty());
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Bład..."));
        QCOMPARE(boxes.boxes[0].text,
                 QStringLiteral("Nie można zapisać pliku: /tmp/stado.xls (brak miejsca na dysku)"));
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY2(text.contains(QStringLiteral("\r\nkv::IoError\r\nNie można zapisać pliku: /tmp/stado.xls")),
                 qPrintable(text));
        // Neither the stack heading nor the name of the throwing routine may appear.
        QVERIFY2(!text.contains(QStringLiteral("CallStack")) && !text.contains(u"zapiszNaPelnyDysk"),
                 qPrintable(text));

        // A caught one carries no stack either; a fault of the program does.
        try {
            zapiszNaPelnyDysk("/tmp/b.xls");
        } catch (const IoError&) {
            // Has to be called inside the catch block, where there is a current exception to
            // capture.
            const CaughtError e = captureCurrentException();
            QVERIFY(e.expected);
            QVERIFY(e.callStack.isEmpty());
        }
        try {
            zapiszPlikStada("/tmp/c.xls");
        } catch (const KvError&) {
            const CaughtError e = captureCurrentException();
            QVERIFY(!e.expected);
            QVERIFY(!e.callStack.isEmpty());
        }
    }

    void removingTheHandlerRestoresThePreviousOne() {
        int previousCalls = 0;
        // Switched off first so that the test's own handler is in place before the control takes
        // over again and becomes the one to be restored.
        m_ec->setAutoEnable(false);
        KvApplication::setExceptionHandler([&](const CaughtError&) { ++previousCalls; });
        m_ec->setAutoEnable(true);
        Thrower t;
        t.fire();
        QCOMPARE(m_reports.size(), 1);
        m_ec->setAutoEnable(false);
        // With the control off, the same error reaches the restored handler: previousCalls goes
        // from 0 to 1 and the report count stays at 1.
        t.fire();
        QCOMPARE(previousCalls, 1);
        QCOMPARE(m_reports.size(), 1);
        // The handler refers to the local previousCalls, so it must be removed before this
        // function returns.
        KvApplication::setExceptionHandler({});
    }

    // A real fault would end the test run, so the test starts its own executable again as a child
    // and examines the log that the child leaves behind.
    void crashSignalWritesTheLog() {
        const QString log = m_dir.filePath(QStringLiteral("crash.log"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable does two jobs: its presence sends main into the crash branch, and its value
        // tells the child where to write.
        env.insert(QStringLiteral("KV_TEST_CRASH_LOG"), log);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        // The child must still die of the fault after logging it; a handler that ended the process
        // normally would fail here.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY2(text.startsWith(QStringLiteral("Error. Date: ")), qPrintable(text.left(200)));
#ifdef _WIN32
        QVERIFY2(text.contains(QStringLiteral("\r\nEXCEPTION_INT_DIVIDE_BY_ZERO\r\n")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral(" CallStack:")));
        QVERIFY2(text.contains(QStringLiteral(".exe")), qPrintable(text));
#else
        QVERIFY(text.contains(QStringLiteral("\r\nSIGFPE\r\n")));
        QVERIFY(text.contains(QStringLiteral(" CallStack:")));
        QVERIFY2(text.contains(QStringLiteral("crashByDivision")), qPrintable(text));
#endif
    }
};

int main(int argc, char** argv) {
    // Checked before any test starts. Without this branch the child would run the whole suite and
    // launch further children from crashSignalWritesTheLog.
    if (qEnvironmentVariableIsSet("KV_TEST_CRASH_LOG")) {
        // The child of crashSignalWritesTheLog: install the handler, then fault for real.
        KvApplication app(argc, argv);
        // Must come before the division, or the fault would leave no log.
        TMyExceptionControl::installCrashHandler(qEnvironmentVariable("KV_TEST_CRASH_LOG"));
        return crashByDivision(0);
    }
    KvApplication app(argc, argv);
    TestExceptions t;
    // QtTest returns 0 when all tests pass, so the result can serve as the exit code.
    return QTest::qExec(&t, argc, argv);
}

#include "ExceptionsTest.moc"
