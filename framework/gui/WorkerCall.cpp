#include "framework/gui/WorkerCall.h"

#include <QEventLoop>
#include <atomic>
#include <exception>
#include <thread>

namespace kv {

void runOnWorker(const std::function<void()>& work) {
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        // Anything that escapes must not end the program from a worker thread, so it is raised
        // again on this one.
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    if (!done) loop.exec();
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace kv
