#pragma once

#include <functional>

namespace kv {

// Runs `work` on a worker thread while the calling (window) thread waits in a local event loop,
// so the windows keep painting, timers tick and a cancel button can be served meanwhile. An
// exception that escapes `work` is raised again on the calling thread once the worker has ended.
// Must be called on the thread that owns the event loop.
void runOnWorker(const std::function<void()>& work);

}  // namespace kv
