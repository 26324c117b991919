// libcurl is opened by the first registry call, not when the program starts. With the two
// dozen libraries it needs (TLS, Kerberos, LDAP, SSH, IDN) it made up a good part of the time
// before main() of every start, and a start that only opens the window, exports or prints never
// reaches the registry. The program links these definitions instead of the library; each hands
// its call to the library once it is open. A function of libcurl that the registry code starts
// to use gets its line here.

// The type-checking macros of the header would rename the definitions below.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <type_traits>

namespace {

// The library's major version 4 has kept its interface since 2006.
constexpr const char* LibraryName = "libcurl.so.4";

struct Curl {
    CURLcode (*global_init)(long) = nullptr;
    CURL* (*easy_init)() = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    void (*easy_reset)(CURL*) = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
    void (*slist_free_all)(curl_slist*) = nullptr;
    CURLM* (*multi_init)() = nullptr;
    CURLMcode (*multi_cleanup)(CURLM*) = nullptr;
    CURLMcode (*multi_add_handle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multi_perform)(CURLM*, int*) = nullptr;
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned int, int, int*) = nullptr;
    CURLMsg* (*multi_info_read)(CURLM*, int*) = nullptr;
    CURLMcode (*multi_setopt)(CURLM*, CURLMoption, ...) = nullptr;
    CURLSH* (*share_init)() = nullptr;
    CURLSHcode (*share_cleanup)(CURLSH*) = nullptr;
    CURLSHcode (*share_setopt)(CURLSH*, CURLSHoption, ...) = nullptr;
    CURLU* (*url)() = nullptr;
    void (*url_cleanup)(CURLU*) = nullptr;
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int) = nullptr;
    CURLUcode (*url_get)(CURLU*, CURLUPart, char**, unsigned int) = nullptr;
    void (*free)(void*) = nullptr;
    time_t (*getdate)(const char*, const time_t*) = nullptr;
};

// Opened once, by whichever thread calls first. When the library or one of its functions is
// missing, every function stays empty: making a handle then fails, which the transport reports
// as a connection that could not be prepared.
const Curl& curl() {
    static const Curl loaded = [] {
        Curl c;
        void* library = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "%s\n", dlerror());
            return c;
        }
        bool complete = true;
        auto bind = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            if (!function) {
                std::fprintf(stderr, "%s: no %s\n", LibraryName, name);
                complete = false;
            }
        };
        bind(c.global_init, "curl_global_init");
        bind(c.easy_init, "curl_easy_init");
        bind(c.easy_cleanup, "curl_easy_cleanup");
        bind(c.easy_reset, "curl_easy_reset");
        bind(c.easy_setopt, "curl_easy_setopt");
        bind(c.easy_getinfo, "curl_easy_getinfo");
        bind(c.easy_strerror, "curl_easy_strerror");
        bind(c.slist_append, "curl_slist_append");
        bind(c.slist_free_all, "curl_slist_free_all");
        bind(c.multi_init, "curl_multi_init");
        bind(c.multi_cleanup, "curl_multi_cleanup");
        bind(c.multi_add_handle, "curl_multi_add_handle");
        bind(c.multi_remove_handle, "curl_multi_remove_handle");
        bind(c.multi_perform, "curl_multi_perform");
        bind(c.multi_poll, "curl_multi_poll");
        bind(c.multi_info_read, "curl_multi_info_read");
        bind(c.multi_setopt, "curl_multi_setopt");
        bind(c.share_init, "curl_share_init");
        bind(c.share_cleanup, "curl_share_cleanup");
        bind(c.share_setopt, "curl_share_setopt");
        bind(c.url, "curl_url");
        bind(c.url_cleanup, "curl_url_cleanup");
        bind(c.url_set, "curl_url_set");
        bind(c.url_get, "curl_url_get");
        bind(c.free, "curl_free");
        bind(c.getdate, "curl_getdate");
        return complete ? c : Curl{};
    }();
    return loaded;
}

// The one argument after an easy or multi option, read as libcurl reads it: the option's number
// says its type.
enum class ArgKind { Long, Pointer, Function, OffT };

ArgKind kindOf(int option) {
    if (option < CURLOPTTYPE_OBJECTPOINT) return ArgKind::Long;
    if (option < CURLOPTTYPE_FUNCTIONPOINT) return ArgKind::Pointer;
    if (option < CURLOPTTYPE_OFF_T) return ArgKind::Function;
    if (option < CURLOPTTYPE_BLOB) return ArgKind::OffT;
    return ArgKind::Pointer;
}

using AnyFunction = void (*)();

template <class Result, class Handle, class Option>
Result forwardOption(Result (*set)(Handle, Option, ...), Result failed, Handle handle, Option option,
                     va_list args) {
    if (!set) return failed;
    switch (kindOf(static_cast<int>(option))) {
        case ArgKind::Long:
            return set(handle, option, va_arg(args, long));
        case ArgKind::Pointer:
            return set(handle, option, va_arg(args, void*));
        case ArgKind::Function:
            return set(handle, option, va_arg(args, AnyFunction));
        case ArgKind::OffT:
            return set(handle, option, va_arg(args, curl_off_t));
    }
    return failed;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    return curl().global_init ? curl().global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
    return curl().easy_init ? curl().easy_init() : nullptr;
}

void curl_easy_cleanup(CURL* handle) {
    if (curl().easy_cleanup) curl().easy_cleanup(handle);
}

void curl_easy_reset(CURL* handle) {
    if (curl().easy_reset) curl().easy_reset(handle);
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    va_list args;
    va_start(args, option);
    const CURLcode result = forwardOption(curl().easy_setopt, CURLE_FAILED_INIT, handle, option, args);
    va_end(args);
    return result;
}

// Every kind of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);
    va_end(args);
    return curl().easy_getinfo ? curl().easy_getinfo(handle, info, out) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code) {
    return curl().easy_strerror ? curl().easy_strerror(code) : "libcurl is not available";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return curl().slist_append ? curl().slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (curl().slist_free_all) curl().slist_free_all(list);
}

CURLM* curl_multi_init() {
    return curl().multi_init ? curl().multi_init() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    return curl().multi_cleanup ? curl().multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    return curl().multi_add_handle ? curl().multi_add_handle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    return curl().multi_remove_handle ? curl().multi_remove_handle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    return curl().multi_perform ? curl().multi_perform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int extraCount, int timeoutMs,
                          int* ready) {
    return curl().multi_poll ? curl().multi_poll(multi, extra, extraCount, timeoutMs, ready)
                             : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    return curl().multi_info_read ? curl().multi_info_read(multi, left) : nullptr;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
    va_list args;
    va_start(args, option);
    const CURLMcode result = forwardOption(curl().multi_setopt, CURLM_BAD_HANDLE, multi, option, args);
    va_end(args);
    return result;
}

CURLSH* curl_share_init() {
    return curl().share_init ? curl().share_init() : nullptr;
}

CURLSHcode curl_share_cleanup(CURLSH* share) {
    return curl().share_cleanup ? curl().share_cleanup(share) : CURLSHE_INVALID;
}

// The share options take an int (what to share), a function (the locks) or a pointer.
CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
    if (!curl().share_setopt) return CURLSHE_INVALID;
    va_list args;
    va_start(args, option);
    CURLSHcode result = CURLSHE_BAD_OPTION;
    switch (option) {
        case CURLSHOPT_SHARE:
        case CURLSHOPT_UNSHARE:
            result = curl().share_setopt(share, option, va_arg(args, int));
            break;
        case CURLSHOPT_LOCKFUNC:
        case CURLSHOPT_UNLOCKFUNC:
            result = curl().share_setopt(share, option, va_arg(args, AnyFunction));
            break;
        default:
            result = curl().share_setopt(share, option, va_arg(args, void*));
            break;
    }
    va_end(args);
    return result;
}

CURLU* curl_url() {
    return curl().url ? curl().url() : nullptr;
}

void curl_url_cleanup(CURLU* url) {
    if (curl().url_cleanup) curl().url_cleanup(url);
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* content, unsigned int flags) {
    return curl().url_set ? curl().url_set(url, part, content, flags) : CURLUE_BAD_HANDLE;
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** content, unsigned int flags) {
    return curl().url_get ? curl().url_get(url, part, content, flags) : CURLUE_BAD_HANDLE;
}

void curl_free(void* pointer) {
    if (curl().free) curl().free(pointer);
}

time_t curl_getdate(const char* text, const time_t* unused) {
    return curl().getdate ? curl().getdate(text, unused) : -1;
}

}  // extern "C"
