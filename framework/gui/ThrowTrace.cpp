// Records the call stack of every C++ throw while tracing is on, so that the report of an
// exception that escapes an event handler shows where it was thrown, not where it was caught.
// This file must not see <cxxabi.h>, which declares __cxa_throw differently.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <typeinfo>

namespace kv {
namespace detail {
void recordThrowStack(const void* object);  // KvApplication.cpp
std::atomic<bool> g_throwTracing{false};
}  // namespace detail

void setThrowTracing(bool on) {
    detail::g_throwTracing.store(on, std::memory_order_relaxed);
}
bool throwTracing() {
    return detail::g_throwTracing.load(std::memory_order_relaxed);
}
}  // namespace kv

namespace {
using CxaThrow = void (*)(void*, std::type_info*, void (*)(void*));
}

extern "C" [[noreturn]] void __cxa_throw(void* object, std::type_info* type, void (*destructor)(void*)) {
    static const CxaThrow real = reinterpret_cast<CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
    if (!real) std::abort();
    if (kv::detail::g_throwTracing.load(std::memory_order_relaxed)) {
        try {
            kv::detail::recordThrowStack(object);
        } catch (...) {
        }
    }
    real(object, type, destructor);
    __builtin_unreachable();
}
