#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>
#include <functional>

namespace kv {

// What is known of an exception that escaped an event handler.
struct CaughtError {
    QString className;  // demangled type of the exception object
    QString message;    // what(), or empty for a type that has none
    // Where it was thrown, resolved: the function, its source file and line (line 0 when the
    // debug information does not know them), or the raw location text.
    QString throwFunction, throwFile, throwLocation;
    int throwLine = 0;
    // The call stack at the throw, one frame per line: "function (file:line)" or "function".
    // Empty for an expected failure.
    QStringList callStack;
    // A failure of the registry, the network or a file (KvError::expected), not a fault of the
    // program: the user gets its message, no error report.
    bool expected = false;
};

// Builds a CaughtError for the exception being handled; call it only inside a catch block.
CaughtError captureCurrentException();

// The stack of the throw that is being handled on this thread is recorded when it is thrown;
// recording is on only while a handler asked for it.
void setThrowTracing(bool on);
bool throwTracing();

// The program's QApplication: every exception that escapes an event handler is passed to the
// installed handler (TMyExceptionControl installs itself) instead of ending the program.
class KvApplication : public QApplication {
    Q_OBJECT
  public:
    KvApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    using ExceptionHandler = std::function<void(const CaughtError&)>;
    // Returns the previous handler. Without one an escaping exception is written to standard
    // error and the event counts as handled.
    static ExceptionHandler setExceptionHandler(ExceptionHandler handler);
    static const ExceptionHandler& exceptionHandler();
    // Passes the exception being handled to the handler; for code that catches on its own
    // (a worker's result, a timer callback outside notify). Call only inside a catch block.
    static void handleCurrentException();
};

}  // namespace kv
