// Records the call stack of every C++ throw while tracing is on, so that the report of an
// exception that escapes an event handler shows where it was thrown, not where it was caught.
// This file must not see <cxxabi.h>, which declares __cxa_throw differently.
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <atomic>
#include <cstdlib>
#include <typeinfo>

#include "framework/core/Errors.h"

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
// An expected failure (the registry, the network, a file) gets no stack: its report shows none.
// The runtime's own catch matching tells whether the thrown object is a KvError.
bool expectedFailure(void* object, const std::type_info* type) {
    void* adjusted = object;
    if (!type || !typeid(kv::KvError).__do_catch(type, &adjusted, 1)) return false;
    return static_cast<const kv::KvError*>(adjusted)->expected();
}

using CxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

// The C++ runtime's own __cxa_throw, which this definition stands in front of: on Windows the
// one exported by the runtime library the program is linked with (libstdc++-6.dll).
CxaThrow realThrow() {
#ifdef _WIN32
    const HMODULE runtime = GetModuleHandleW(L"libstdc++-6.dll");
    return runtime
               ? reinterpret_cast<CxaThrow>(reinterpret_cast<void*>(GetProcAddress(runtime, "__cxa_throw")))
               : nullptr;
#else
    return reinterpret_cast<CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
#endif
}
}  // namespace

extern "C" [[noreturn]] void __cxa_throw(void* object, std::type_info* type, void (*destructor)(void*)) {
    static const CxaThrow real = realThrow();
    if (!real) std::abort();
    if (kv::detail::g_throwTracing.load(std::memory_order_relaxed) && !expectedFailure(object, type)) {
        try {
            kv::detail::recordThrowStack(object);
        } catch (...) {
        }
    }
    real(object, type, destructor);
    __builtin_unreachable();
}
