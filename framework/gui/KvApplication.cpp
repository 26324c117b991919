#include "framework/gui/KvApplication.h"

#include <cxxabi.h>

#include <QThread>
#include <array>
#include <boost/stacktrace.hpp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <typeinfo>

#include "framework/core/Errors.h"
#include "framework/gui/QtText.h"

namespace kv {

namespace detail {
namespace {
// The stacks of the last few throws of this thread, by exception object: an exception may be
// thrown and caught on the way (in a destructor, in a catch block) before the escaping one is
// reported.
struct RecordedThrow {
    const void* object = nullptr;
    std::unique_ptr<boost::stacktrace::stacktrace> stack;
};
constexpr std::size_t kRecorded = 8;
thread_local std::array<RecordedThrow, kRecorded> t_throws;
thread_local std::size_t t_next = 0;

std::unique_ptr<boost::stacktrace::stacktrace> takeThrowStack(const void* object) {
    for (RecordedThrow& r : t_throws) {
        if (r.object == object && r.stack) {
            r.object = nullptr;
            return std::move(r.stack);
        }
    }
    return nullptr;
}

// The thrown object of the exception being handled. libstdc++'s exception_ptr holds exactly
// the object's address.
const void* currentExceptionObject() {
    static_assert(sizeof(std::exception_ptr) == sizeof(void*));
    const std::exception_ptr p = std::current_exception();
    const void* object = nullptr;
    std::memcpy(&object, &p, sizeof object);
    return object;
}
}  // namespace

void recordThrowStack(const void* object) {
    RecordedThrow& r = t_throws[t_next++ % kRecorded];
    r.object = object;
    r.stack = std::make_unique<boost::stacktrace::stacktrace>();
}
}  // namespace detail

namespace {

QString demangle(const char* name) {
    if (!name) return QStringLiteral("unknown");
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && d ? d.get() : name);
}

// The routine of a frame. MinGW builds carry DWARF debug information, which the Windows
// debugging engine does not read: there a frame is named by its address and module instead.
std::string frameName(const boost::stacktrace::frame& f) {
    std::string name = f.name();
#ifdef _WIN32
    if (name.empty() && !f.empty()) name = boost::stacktrace::to_string(f);
#endif
    return name;
}

// Frames of the throw machinery itself, which tell nothing about the fault.
bool isMachineryFrame(const std::string& name) {
    return name.empty() || name.find("recordThrowStack") != std::string::npos ||
           name.find("__cxa_throw") != std::string::npos || name.rfind("std::__throw_", 0) == 0 ||
           name.find("make_unique<boost::stacktrace") != std::string::npos ||
           name.find("boost::stacktrace::") != std::string::npos;
}

}  // namespace

CaughtError captureCurrentException() {
    CaughtError e;
    e.className =
        demangle(abi::__cxa_current_exception_type() ? abi::__cxa_current_exception_type()->name() : nullptr);
    try {
        throw;
    } catch (const KvError& ex) {
        e.message = QString::fromUtf8(ex.what());
        e.expected = ex.expected();
    } catch (const std::exception& ex) {
        e.message = QString::fromUtf8(ex.what());
    } catch (...) {
    }

    if (e.expected) {
        detail::takeThrowStack(detail::currentExceptionObject());  // one recorded before all
        return e;
    }
    // Without a recorded throw (tracing was off, or the exception was rethrown from another
    // thread) the stack of the handler is the best there is.
    std::unique_ptr<boost::stacktrace::stacktrace> st =
        detail::takeThrowStack(detail::currentExceptionObject());
    if (!st) st = std::make_unique<boost::stacktrace::stacktrace>();
    bool sitePicked = false;
    bool skipping = true;
    for (const boost::stacktrace::frame& f : *st) {
        const std::string name = frameName(f);
        if (skipping && isMachineryFrame(name)) continue;
        skipping = false;
        if (name.empty()) continue;
        const std::string file = f.source_file();
        const std::size_t line = f.source_line();
        if (!sitePicked) {
            sitePicked = true;
            e.throwFunction = qs(name);
            e.throwFile = qs(file);
            e.throwLine = static_cast<int>(line);
            e.throwLocation = qs(boost::stacktrace::to_string(f));
        }
        QString text = qs(name);
        if (!file.empty() && line > 0) text += QStringLiteral(" (%1:%2)").arg(qs(file)).arg(line);
        e.callStack << text;
    }
    return e;
}

namespace {
KvApplication::ExceptionHandler& handlerRef() {
    static KvApplication::ExceptionHandler h;
    return h;
}
}  // namespace

KvApplication::KvApplication(int& argc, char** argv) : QApplication(argc, argv) {}

KvApplication::ExceptionHandler KvApplication::setExceptionHandler(ExceptionHandler handler) {
    ExceptionHandler previous = std::move(handlerRef());
    handlerRef() = std::move(handler);
    return previous;
}

const KvApplication::ExceptionHandler& KvApplication::exceptionHandler() {
    return handlerRef();
}

void KvApplication::handleCurrentException() {
    const CaughtError error = captureCurrentException();
    // Copied: the handler may replace itself while it runs.
    const ExceptionHandler handler = handlerRef();
    if (!handler) {
        std::fprintf(stderr, "%s: %s\n", error.className.toLocal8Bit().constData(),
                     error.message.toLocal8Bit().constData());
        return;
    }
    // Windows exist only on the GUI thread; an error of a worker's event loop is reported there.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app,
            [error] {
                if (const ExceptionHandler h = handlerRef()) h(error);
            },
            Qt::QueuedConnection);
        return;
    }
    try {
        handler(error);
    } catch (...) {
        // The handler's own failure must not end the program from inside the event loop.
        std::fprintf(stderr, "Błąd w obsłudze błędu: %s\n", error.message.toLocal8Bit().constData());
    }
}

bool KvApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleCurrentException();
        return true;
    }
}

}  // namespace kv
