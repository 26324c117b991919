#include "registry/RegistryTransport.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>

#include <fstream>
#include <iterator>
#endif

#include "framework/core/Connectivity.h"
#include "framework/core/Platform.h"
#include "framework/core/PolishPlural.h"
#include "framework/core/Utf8Path.h"
#include "registry/RegistryMessages.h"
#include "registry/TdmIRZ_PLUS.h"

namespace kv::registry {

namespace {

using Clock = std::chrono::steady_clock;

// curl_global_init has to come before other curl calls; the once flag lets several transports be
// built without repeating it.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool successStatus(long status) {
    return status >= 200 && status < 300;
}

// The body of a request that keeps its answer packed: held as it came, inflated here only to
// be counted and checked; the limit is of the text, and of what is held.
std::size_t onPackedBody(Transfer& t, const char* data, std::size_t n) {
    const bool success = successStatus(t.headerStatus);
    if (!t.unpacker) {
        t.unpacker = std::make_unique<AnswerUnpacker>(t.contentEncoding, MaxAnswerDepth);
        curl_off_t length = -1;
        if (success && curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length > 0 && static_cast<std::uint64_t>(length) <= t.maxBody)
            t.unpacker->reserve(static_cast<std::size_t>(length));
    }
    t.received += n;
    // Bytes that cannot be read are not kept; the screening refuses the answer once it is in.
    t.unpacker->feed(std::string_view(data, n), success ? nullptr : &t.response.body);
    if (t.unpacker->size() > t.maxBody || t.received > t.maxBody) {
        t.tooLarge = true;
        return 0;
    }
    t.lastActivity = Clock::now();
    return n;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (t->request && t->request->keepPacked) return onPackedBody(*t, data, n);
    // Returning less than was handed over stops the transfer: the memory held stays at the limit.
    if (n > t->maxBody - std::min(t->maxBody, t->response.body.size())) {
        t->tooLarge = true;
        return 0;
    }
    t->response.body.append(data, n);
    t->lastActivity = Clock::now();
    return n;
}

std::string trimmedText(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text.substr(0, 64));
}

// Only `text` is lowered, so `prefix` must be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    t->lastActivity = Clock::now();
    if (startsWithNoCase(line, "content-length:")) {
        // An answer that announces more than the limit is refused before its body comes.
        std::string_view value = line.substr(15);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
            value.remove_suffix(1);
        unsigned long long length = 0;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        if (error == std::errc::result_out_of_range || (error == std::errc() && length > t->maxBody)) {
            t->tooLarge = true;
            return 0;
        }
        // Room for the whole body at once: growing by doubling would hold up to twice as much.
        if (error == std::errc() && end == value.data() + value.size() && !t->request->keepPacked &&
            length > t->response.body.capacity())
            t->response.body.reserve(static_cast<std::size_t>(length));
    }
    if (startsWithNoCase(line, "retry-after:")) {
        std::string_view value = line.substr(12);
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())))
            value.remove_prefix(1);
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
            value.remove_suffix(1);
        t->response.retryAfter = std::string(value.substr(0, 64));
    }
    if (startsWithNoCase(line, "content-encoding:")) {
        if (!t->contentEncoding.empty()) t->contentEncoding += ", ";
        t->contentEncoding += trimmedText(line.substr(17));
    }
    if (line.starts_with("HTTP/")) {
        // "HTTP/1.1 404 Not Found": the reason phrase follows the second blank.
        t->response.reason.clear();
        t->response.retryAfter.clear();
        t->contentEncoding.clear();
        auto first = line.find(' ');
        t->headerStatus = 0;
        if (first != std::string_view::npos)
            std::from_chars(line.data() + first + 1, line.data() + line.size(), t->headerStatus);
        auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second != std::string_view::npos) {
            auto reason = line.substr(second + 1);
            while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n'))
                reason.remove_suffix(1);
            t->response.reason = std::string(reason);
        }
    }
    return size * count;
}

// curl calls this even when nothing moves, so only a changed counter counts as activity; otherwise
// the idle time-out would never fire.
int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    if (dlnow != t->lastDown || ulnow != t->lastUp) {
        t->lastDown = dlnow;
        t->lastUp = ulnow;
        t->lastActivity = Clock::now();
    }
    // The highest count is kept, so a counter that falls back cannot hide that a document already
    // went out.
    t->uploaded = std::max(t->uploaded, ulnow);
    // Any other value would make curl abort the transfer.
    return 0;
}

// Whole seconds are shown as such: 30000 ms gives "30 s", 1500 ms gives "1500 ms".
std::string seconds(std::chrono::milliseconds ms) {
    const auto n = ms.count();
    return n % 1000 == 0 ? std::to_string(n / 1000) + " s" : std::to_string(n) + " ms";
}

// Only exact multiples of 1048576 become MB: 8388608 gives "8 MB", 1000000 gives "1000000 B".
std::string sizeText(std::size_t bytes) {
    if (bytes % (std::size_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MB";
    return std::to_string(bytes) + " B";
}

bool redirect(long status) {
    return status >= 300 && status < 400;
}

// Starts with a blank and no capital because it continues the sentence passed as `what`.
const char* const MaybeAcceptedTail =
    " po wysłaniu dokumentu. Dokument mógł zostać przyjęty przez rejestr: sprawdź listę dokumentów, zanim "
    "wyślesz go ponownie.";

// `what` happened after the document went out; `detail` is the technical line under it.
[[noreturn]] void throwMaybeAccepted(const std::string& what, const std::string& detail, long status = 0,
                                     std::string body = {}) {
    throw RegistryMaybeAccepted(what + MaybeAcceptedTail + "\n" + detail, status, std::move(body));
}

// A document whose body went out whole: whatever follows, the registry may hold it.
bool documentSent(const Transfer& t) {
    // False for any repeatable request, and also for an empty body, since bodySentWhole requires
    // one.
    return !t.request->repeatAfterSent && t.bodySentWhole();
}

}  // namespace

// Frees only the header list; the easy handle is borrowed. The list must live as long as the
// transfer, because curl keeps the pointer and does not copy the list.
Transfer::~Transfer() {
    if (headers) curl_slist_free_all(headers);
}

void Transfer::takePacked() {
    if (unpacker && successStatus(response.status)) response.packed = unpacker->take();
    unpacker.reset();
}

// Works on bytes, so a UTF-8 letter becomes several groups: "ą" (C4 85) gives "%C4%85". A blank
// gives "%20", not "+".
std::string percentEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, because a byte of 0x80 or more in a signed char would give a negative index into
    // `hex`.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {

std::string lowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmedView(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Calls `each` with every non-empty item of `list` between the separators.
template <typename Each>
void forEachItem(std::string_view list, std::string_view separators, Each each) {
    while (!list.empty()) {
        const std::size_t end = std::min(list.find_first_of(separators), list.size());
        if (end > 0) each(list.substr(0, end));
        list.remove_prefix(std::min(end + 1, list.size()));
    }
}

// `pattern` with "*" for any run of characters, against `text` (both lower case).
bool wildcardMatch(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string withoutBrackets(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return std::string(host);
}

std::optional<std::uint32_t> ipv4(std::string_view text) {
    std::uint32_t address = 0;
    int parts = 0;
    while (parts < 4) {
        unsigned value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end == text.data() || value > 255) return std::nullopt;
        address = address << 8 | value;
        ++parts;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        if (parts < 4) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
    }
    if (!text.empty()) return std::nullopt;
    return address;
}

// One part of a URL that curl has read; empty when it has none.
std::string urlPart(CURLU* url, CURLUPart what) {
    char* text = nullptr;
    std::string value;
    if (curl_url_get(url, what, &text, 0) == CURLUE_OK && text) value = text;
    curl_free(text);
    return value;
}

// The scheme and host of a URL as curl reads them, in lower case; empty when it reads none.
std::pair<std::string, std::string> schemeAndHost(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    auto part = [&](CURLUPart what) { return lowerText(urlPart(parsed.get(), what)); };
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    return {part(CURLUPART_SCHEME), withoutBrackets(part(CURLUPART_HOST))};
}

// The user name and password part of a proxy URL ("user:password"); empty when it has none.
std::string_view proxyUserInfo(std::string_view proxy) {
    if (const std::size_t scheme = proxy.find("://"); scheme != std::string_view::npos)
        proxy.remove_prefix(scheme + 3);
    proxy = proxy.substr(0, std::min(proxy.find_first_of("/?#"), proxy.size()));
    const std::size_t at = proxy.rfind('@');
    return at == std::string_view::npos ? std::string_view() : proxy.substr(0, at);
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        if (text[i] == '%' && i + 2 < text.size() &&
            std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr == text.data() + i + 3) {
            out += static_cast<char>(value);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    if (what.empty()) return;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

std::string proxyFromList(std::string_view list, std::string_view scheme) {
    std::string general, specific;
    forEachItem(list, "; \t\r\n", [&](std::string_view item) {
        const std::size_t equals = item.find('=');
        if (equals != std::string_view::npos && equals < item.find("://")) {
            if (lowerText(item.substr(0, equals)) == scheme && specific.empty())
                specific = std::string(item.substr(equals + 1));
        } else if (general.empty()) {
            general = std::string(item);
        }
    });
    // A list with entries per scheme and none for this one sends it direct.
    std::string chosen = specific.empty() ? general : specific;
    if (chosen.empty()) return {};
    return chosen.find("://") == std::string::npos ? "http://" + chosen : chosen;
}

bool bypassesProxy(std::string_view host, std::string_view bypass) {
    const std::string name = lowerText(withoutBrackets(host));
    bool bypassed = false;
    forEachItem(bypass, "; ,\t\r\n", [&](std::string_view item) {
        std::string entry = lowerText(item);
        if (entry == "<local>") {
            bypassed = bypassed || name.find('.') == std::string::npos;
            return;
        }
        if (const std::size_t scheme = entry.find("://"); scheme != std::string::npos)
            entry.erase(0, scheme + 3);
        // A port after a name or an IPv4 address; an IPv6 address has more than one colon.
        if (const std::size_t colon = entry.rfind(':');
            colon != std::string::npos && entry.find(':') == colon)
            entry.erase(colon);
        bypassed = bypassed || wildcardMatch(withoutBrackets(entry), name);
    });
    return bypassed;
}

bool noProxyCovers(std::string_view host, std::string_view noProxy) {
    noProxy = trimmedView(noProxy);
    if (noProxy == "*") return true;
    std::string name = lowerText(withoutBrackets(host));
    while (!name.empty() && name.back() == '.') name.pop_back();
    const std::optional<std::uint32_t> address = ipv4(name);
    const bool ip = address || name.find(':') != std::string::npos;
    bool covered = false;
    forEachItem(noProxy, ", \t\r\n", [&](std::string_view item) {
        std::string entry = lowerText(withoutBrackets(item));
        if (ip) {
            const std::size_t slash = entry.find('/');
            unsigned bits = 32;
            const auto network = ipv4(std::string_view(entry).substr(0, slash));
            if (slash != std::string::npos &&
                (std::from_chars(entry.data() + slash + 1, entry.data() + entry.size(), bits).ptr !=
                     entry.data() + entry.size() ||
                 bits > 32))
                return;
            if (address && network) {
                const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
                covered = covered || (*address & mask) == (*network & mask);
            } else {
                covered = covered || entry == name;
            }
            return;
        }
        while (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
        while (!entry.empty() && entry.back() == '.') entry.pop_back();
        if (entry.empty()) return;
        covered = covered || name == entry ||
                  (name.size() > entry.size() && name.ends_with(entry) &&
                   name[name.size() - entry.size() - 1] == '.');
    });
    return covered;
}

std::string environmentProxyFor(const std::string& url) {
    auto value = [](const std::string& name) -> std::string {
        const char* text = std::getenv(name.c_str());
        return text ? std::string(trimmedView(text)) : std::string();
    };
    const auto [scheme, host] = schemeAndHost(url);
    if (scheme.empty()) return {};
    std::string noProxy = value("no_proxy");
    if (noProxy.empty()) noProxy = value("NO_PROXY");
    if (noProxyCovers(host, noProxy)) return {};
    // curl reads http_proxy in lower case only (HTTP_PROXY may come from a CGI request).
    std::string proxy = value(scheme + "_proxy");
    if (proxy.empty() && scheme != "http") {
        std::string upper = scheme + "_PROXY";
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        proxy = value(upper);
    }
    if (proxy.empty()) proxy = value("all_proxy");
    if (proxy.empty()) proxy = value("ALL_PROXY");
    return proxy;
}

std::string shownProxy(const std::string& proxy) {
    std::string_view rest = trimmedView(proxy);
    if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos)
        rest.remove_prefix(scheme + 3);
    rest = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    return rest.empty() ? std::string("(bez nazwy)") : std::string(rest);
}

std::string withoutProxyCredentials(std::string text, const std::string& proxy) {
    const std::string userInfo(proxyUserInfo(proxy));
    if (userInfo.empty()) return text;
    replaceAll(text, proxy, shownProxy(proxy));
    replaceAll(text, userInfo, "***");
    // A password of a few letters alone would blot out ordinary words of the text.
    if (const std::size_t colon = userInfo.find(':');
        colon != std::string::npos && userInfo.size() - colon > 4) {
        const std::string password = userInfo.substr(colon + 1);
        replaceAll(text, password, "***");
        replaceAll(text, percentDecoded(password), "***");
    }
    return text;
}

bool transientStatus(long status) {
    return status == 429 || status == 502 || status == 503 || status == 504;
}

namespace {

// A gateway that asks for a longer wait is not waited for beyond this.
constexpr std::chrono::seconds MaxRetryAfter{120};

std::optional<std::chrono::milliseconds> retryAfterOf(const std::string& value) {
    if (value.empty()) return std::nullopt;
    unsigned long long secs = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), secs);
    if (error == std::errc() && end == value.data() + value.size())
        return std::chrono::milliseconds(std::min<unsigned long long>(secs, MaxRetryAfter.count()) * 1000);
    if (error == std::errc::result_out_of_range) return MaxRetryAfter;
    const std::time_t at = curl_getdate(value.c_str(), nullptr);
    if (at == -1) return std::nullopt;
    const std::time_t now = std::time(nullptr);
    if (at <= now) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::min<long long>(at - now, MaxRetryAfter.count()) * 1000);
}

}  // namespace

std::chrono::milliseconds askedPause(const HttpResponse& r) {
    return retryAfterOf(r.retryAfter).value_or(std::chrono::milliseconds(0));
}

std::chrono::milliseconds transientPause(const HttpResponse& r, int attempt) {
    // 200 ms doubling up to 2 s, each time between half and the whole of it, so that the
    // clients a gateway turned away together do not come back together. Longer pauses would
    // only leave the user waiting after the registry is back: the call's budget ends the
    // repeats, and while the registry is away the line-up sends one request at a time.
    const long long ceiling = std::min<long long>(200LL << std::clamp(attempt, 0, 10), 2000);
    static thread_local std::minstd_rand random{std::random_device{}()};
    std::chrono::milliseconds pause(std::uniform_int_distribution<long long>(ceiling / 2, ceiling)(random));
    if (auto asked = retryAfterOf(r.retryAfter)) pause = std::max(pause, *asked);
    return pause;
}

RegistryConnections::RegistryConnections() {
    globalInit();
    m_multi = curl_multi_init();
    m_share = curl_share_init();
    if (!m_multi || !m_share) {
        curl_multi_cleanup(m_multi);
        curl_share_cleanup(m_share);
        throw RegistryError("Nie można przygotować połączenia z rejestrem");
    }
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    // Enough cached connections for the ahead-fetching and the single calls beside it.
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, 40L);
    // One request per connection at a time, over HTTP/2 too: a gateway that ends a connection
    // after so many requests (GOAWAY) then stops one request, not every stream in flight.
    curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_NOTHING));
}

RegistryConnections::~RegistryConnections() {
    curl_multi_cleanup(m_multi);
    curl_share_cleanup(m_share);
}

bool RegistryConnections::take() {
    bool expected = false;
    return m_taken.compare_exchange_strong(expected, true);
}

void RegistryConnections::release() {
    m_taken = false;
}

RegistryTransport::RegistryTransport(TdmIRZ_PLUS& dm, std::shared_ptr<RegistryConnections> connections)
    : m_dm(dm) {
    globalInit();
    if (!connections || !connections->take()) {
        connections = std::make_shared<RegistryConnections>();
        connections->take();
    }
    m_connections = std::move(connections);
    m_multi = m_connections->multi();
    m_share = m_connections->share();
    m_easy = curl_easy_init();
    if (!m_easy) {
        m_connections->release();
        throw RegistryError("Nie można przygotować połączenia z rejestrem");
    }
}

RegistryTransport::~RegistryTransport() {
    curl_easy_cleanup(m_easy);
    m_connections->release();
}

const RegistrySettings& RegistryTransport::settings() const {
    return m_dm.settings();
}

void RegistryTransport::setCallRunner(std::function<void(const std::function<void()>&)> runner) {
    m_runner = std::move(runner);
}

// The runner must finish `work` before it returns: perform and authorized pass lambdas that write
// to their local variables by reference.
void RegistryTransport::runThroughRunner(const std::function<void()>& work) {
    if (m_runner)
        m_runner(work);
    else
        work();
}

// Taken once per performDirect, so the budget covers all its tries and the pauses between them. A
// token renewal, or the repeat after a 401, is a new performDirect with a budget of its own.
Clock::time_point RegistryTransport::callDeadline() const {
    return Clock::now() + settings().callBudget;
}

void RegistryTransport::checkUrl(const std::string& url) const {
    auto lower = [&](std::size_t n) {
        std::string head = url.substr(0, n);
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return head;
    };
    // The host is the one curl will connect to: its own parser reads the URL, and user info
    // ("http://127.0.0.1:x@elsewhere/") is refused, as it would hide the host and send a password.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    auto part = [&](CURLUPart what) { return urlPart(parsed.get(), what); };
    const bool readable = parsed && curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    const std::size_t authority = url.find("://") == std::string::npos ? 0 : url.find("://") + 3;
    if (url.find('@', authority) < url.find_first_of("/?#", authority) ||
        (readable && (!part(CURLUPART_USER).empty() || !part(CURLUPART_PASSWORD).empty())))
        throw RegistryError(
            "Adres serwera rejestru zawiera nazwę użytkownika lub hasło (przed znakiem @); popraw "
            "\"IdentityUrl\" i \"ApiUrl\" w sekcji \"IRZPLUS\" ustawień programu, by podawały tylko "
            "https://, nazwę serwera i ewentualnie port. Nic nie zostało wysłane.");
    if (lower(8) == "https://") return;
    std::string host = readable ? part(CURLUPART_HOST) : urlHostPort(url);
    if (const std::string port = part(CURLUPART_PORT); !port.empty()) host += ":" + port;
    if (lower(7) == "http://" && settings().allowPlainLoopback && isLoopbackHost(host)) return;
    throw RegistryError("Adres serwera rejestru " + url.substr(0, url.find('/', url.find("://") + 3)) +
                        " nie używa HTTPS; rejestr jest dostępny tylko przez połączenie szyfrowane (popraw "
                        "\"IdentityUrl\" i \"ApiUrl\" w sekcji \"IRZPLUS\" ustawień programu, by zaczynały "
                        "się od https://). Nic nie zostało wysłane.");
}

#ifdef _WIN32
std::string caFileWithSystemRoots(const std::string& caFile) {
    std::ifstream in(pathFromUtf8(caFile), std::ios::binary);
    if (!in) return {};
    std::string bundle((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool holdsCertificate = false;
    for (std::size_t at = bundle.find("-----BEGIN CERTIFICATE-----");
         at != std::string::npos && !holdsCertificate;
         at = bundle.find("-----BEGIN CERTIFICATE-----", at + 1)) {
        const std::size_t end = bundle.find("-----END CERTIFICATE-----", at);
        if (end == std::string::npos) break;
        const std::string pem = bundle.substr(at, end - at + 25);
        DWORD size = 0;
        if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                  nullptr, &size, nullptr, nullptr))
            continue;
        std::string der(size, '\0');
        if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                  reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr))
            continue;
        if (PCCERT_CONTEXT c = CertCreateCertificateContext(
                X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size)) {
            holdsCertificate = true;
            CertFreeCertificateContext(c);
        }
    }
    if (!holdsCertificate) return {};
    bundle += "\n";
    if (HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT")) {
        for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c;
             c = CertEnumCertificatesInStore(store, c)) {
            DWORD size = 0;
            if (!CryptBinaryToStringA(c->pbCertEncoded, c->cbCertEncoded, CRYPT_STRING_BASE64HEADER, nullptr,
                                      &size))
                continue;
            std::string pem(size, '\0');
            if (CryptBinaryToStringA(c->pbCertEncoded, c->cbCertEncoded, CRYPT_STRING_BASE64HEADER,
                                     pem.data(), &size)) {
                pem.resize(size);
                bundle += pem;
            }
        }
        CertCloseStore(store, 0);
    }
    return bundle;
}
#endif

void RegistryTransport::setUpHandle(CURL* e) {
    const RegistrySettings& s = settings();
    curl_easy_reset(e);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SHARE, m_share);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    // The peer is always verified; an extra CA file adds to the system store, never replaces it.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    // Schannel asks the CA's revocation server about every certificate and fails the call when
    // it cannot be reached (a firewall, a proxy, a private CA): such a check is skipped, while a
    // certificate the server does list as revoked is still refused.
    curl_easy_setopt(e, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    curl_easy_setopt(e, CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
#endif
    if (!s.caFile.empty()) {
#ifdef _WIN32
        if (!m_caBundle.empty()) {
            curl_blob bundle{m_caBundle.data(), m_caBundle.size(), CURL_BLOB_COPY};
            curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &bundle);
        } else {
            curl_easy_setopt(e, CURLOPT_CAINFO, s.caFile.c_str());
        }
#else
        curl_easy_setopt(e, CURLOPT_CAINFO, s.caFile.c_str());
        // The system's CA folder stays beside the file; whether the system has it is asked
        // once per run.
        static const bool systemCaFolder = [] {
            std::error_code ec;
            return std::filesystem::is_directory("/etc/ssl/certs", ec);
        }();
        if (systemCaFolder) curl_easy_setopt(e, CURLOPT_CAPATH, "/etc/ssl/certs");
#endif
    } else {
        // The bundle alone: curl then keeps the loaded store in the multi handle instead of
        // reading the whole bundle again for every new connection.
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(e, CURLOPT_PRIVATE, setUpMark());
}

// A number carried as a pointer and never dereferenced. Generations start at 1, so the null of a
// new or reset handle never matches and such a handle gets set up.
void* RegistryTransport::setUpMark() const {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(m_setUpGeneration));
}

void RegistryTransport::prepare(Transfer& t, const HttpRequest& request, Clock::time_point deadline) {
    const RegistrySettings& s = settings();
    CURL* e = t.easy;
    // A handle keeps what every request sets alike from its first request on; it is set up
    // again only when the CA file of the settings changed since.
    if (s.caFile != m_setUpCaFile) {
        m_setUpCaFile = s.caFile;
        ++m_setUpGeneration;
#ifdef _WIN32
        m_caBundle = s.caFile.empty() ? std::string() : caFileWithSystemRoots(s.caFile);
#endif
    }
    char* mark = nullptr;
    curl_easy_getinfo(e, CURLINFO_PRIVATE, &mark);
    if (static_cast<void*>(mark) != setUpMark()) setUpHandle(e);
    if (t.headers) {
        curl_slist_free_all(t.headers);
        t.headers = nullptr;
    }
    for (const std::string& h : request.headers) t.headers = curl_slist_append(t.headers, h.c_str());
    t.request = &request;
    t.response = HttpResponse();
    t.lastActivity = Clock::now();
    t.lastDown = t.lastUp = -1;
    t.uploaded = 0;
    t.timedOut = false;
    t.deadline = deadline;
    t.pastDeadline = false;
    t.maxBody = s.maxAnswerBytes;
    t.tooLarge = false;
    t.headerStatus = 0;
    t.contentEncoding.clear();
    t.unpacker.reset();
    t.received = 0;
    // Every encoding this curl can decode (none without zlib, and then none is asked for); the
    // body callback and so the answer-size limit see the decoded bytes. An answer kept packed
    // comes in what it is read in later, whatever this curl decodes.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, request.keepPacked ? "gzip, deflate" : "");
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, request.keepPacked ? 0L : 1L);
    t.errorBuffer[0] = '\0';

    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    // Without a proxy of our own curl takes the one of its environment variables.
    const ProxyChoice& proxy = proxyFor(request.url);
    curl_easy_setopt(e, CURLOPT_PROXY, proxy.forCurl ? proxy.forCurl->c_str() : nullptr);
    // The user name and password of a proxy URL go by whichever way the proxy asks for
    // (NTLM, Digest, Basic): offices' proxies seldom take Basic alone.
    unsigned long proxyAuth = CURLAUTH_ANY;
#ifdef _WIN32
    // Without them, the proxy gets the Windows account's own sign-in (Kerberos or NTLM through
    // SSPI), as the system's programs give it.
    const bool windowsSignIn = proxyUserInfo(proxy.used).empty();
    curl_easy_setopt(e, CURLOPT_PROXYUSERPWD, windowsSignIn ? ":" : nullptr);
    if (windowsSignIn) proxyAuth = CURLAUTH_NEGOTIATE | CURLAUTH_NTLM;
#endif
    curl_easy_setopt(e, CURLOPT_PROXYAUTH, proxyAuth);
    t.proxy = proxy.used;
    t.proxySource = proxy.source;
    // checkUrl let a plain URL through only for loopback with the setting; curl follows suit.
    const bool plain = !request.url.starts_with("https://") && !request.url.starts_with("HTTPS://");
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, plain && s.allowPlainLoopback ? "http" : "https");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.policy.idleTimeout.count()));
    // curl repeats on its own a request whose reused connection died before any answer; a
    // document must never go out twice, so it always gets a connection of its own.
    // So is a password POST: an identity server counts each one it gets.
    const long ownConnection = !s.reuseConnections || !request.repeatAfterSent || request.signIn ? 1L : 0L;
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, ownConnection);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, ownConnection);
    if (request.method == HttpRequest::Method::Post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.c_str());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
}

#ifdef _WIN32
namespace {

// Detection (WPAD) asks the network and a script server may be slow: asked once per run and
// host, for every module alike.
std::optional<platform::ProxyList> automaticProxy(const std::string& key, const std::string& url,
                                                  const platform::UserProxySettings& user) {
    static std::mutex mutex;
    static std::map<std::string, std::optional<platform::ProxyList>> known;
    std::lock_guard lock(mutex);
    const std::string asked = key + "\n" + user.autoConfigUrl + (user.autoDetect ? "\n1" : "\n0");
    if (auto it = known.find(asked); it != known.end()) return it->second;
    return known[asked] = platform::automaticProxyFor(url, user);
}

}  // namespace
#endif

const RegistryTransport::ProxyChoice& RegistryTransport::proxyFor(const std::string& url) {
    // The setting may change between calls (the settings window); it costs nothing to read.
    const std::string_view own = trimmedView(settings().proxy);
    const std::size_t authority = url.find("://");
    const std::string key = std::string(own) + "\n" +
                            url.substr(0, url.find('/', authority == std::string::npos ? 0 : authority + 3));
    if (auto known = m_proxies.find(key); known != m_proxies.end()) return known->second;
    ProxyChoice choice;
    if (!own.empty()) {
        choice.forCurl = std::string(own);
        choice.source = ProxySource::Setting;
    }
#ifdef _WIN32
    const auto [scheme, host] = schemeAndHost(url);
    if (own.empty())
        if (const auto user = platform::userProxySettings()) {
            // A registry on this computer is not reached through the network's proxy script.
            const auto automatic = isLoopbackHost(urlHostPort(url))
                                       ? std::nullopt
                                       : automaticProxy(scheme + "://" + host, url, *user);
            const platform::ProxyList list =
                automatic ? *automatic : platform::ProxyList{user->proxy, user->bypass};
            // Windows' own settings, a direct connection included, decide over the variables.
            if (automatic || !list.proxy.empty()) {
                choice.forCurl =
                    bypassesProxy(host, list.bypass) ? std::string() : proxyFromList(list.proxy, scheme);
                if (!choice.forCurl->empty()) choice.source = ProxySource::System;
            }
        }
#endif
    if (choice.forCurl) {
        choice.used = *choice.forCurl;
    } else {
        choice.used = environmentProxyFor(url);
        if (!choice.used.empty()) choice.source = ProxySource::Environment;
    }
    return m_proxies[key] = choice;
}

// Two limits apply. With an idle time-out of 30 s and a budget of 120 s, an answer sending a byte
// every 10 s passes the first and is ended by the second. The flags are kept in `t` because
// classify and raise choose by them.
bool RegistryTransport::checkIdle(Transfer& t) {
    const auto now = Clock::now();
    if (now - t.lastActivity > t.request->policy.idleTimeout) t.timedOut = true;
    // An answer that trickles in never goes idle; the call's budget ends it all the same.
    if (now >= t.deadline) t.timedOut = t.pastDeadline = true;
    return t.timedOut;
}

// curl hands out each completion message once, and it may belong to another transfer on the same
// multi handle. All are therefore stored until their owner asks through takeFinished.
void RegistryTransport::collectFinished() {
    CURLMsg* msg;
    int queued;
    while ((msg = curl_multi_info_read(m_multi, &queued)))
        if (msg->msg == CURLMSG_DONE) m_finished.emplace_back(msg->easy_handle, msg->data.result);
}

// Removes the entry it finds, so that a reused handle does not pick up an old result. When nothing
// is found, `code` is left unchanged.
bool RegistryTransport::takeFinished(CURL* easy, CURLcode& code) {
    auto it = std::find_if(m_finished.begin(), m_finished.end(), [easy](auto& f) { return f.first == easy; });
    if (it == m_finished.end()) return false;
    code = it->second;
    m_finished.erase(it);
    return true;
}

CURLcode RegistryTransport::runOnce(Transfer& t) {
    curl_multi_add_handle(m_multi, t.easy);
    CURLcode code = CURLE_OK;
    for (;;) {
        int running = 0;
        curl_multi_perform(m_multi, &running);
        collectFinished();
        if (takeFinished(t.easy, code)) break;
        if (cancelled()) {
            curl_off_t up = 0;
            curl_easy_getinfo(t.easy, CURLINFO_SIZE_UPLOAD_T, &up);
            t.uploaded = std::max(t.uploaded, up);
            curl_multi_remove_handle(m_multi, t.easy);
            throw RegistryCancelled(documentSent(t));
        }
        if (checkIdle(t)) {
            code = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        curl_multi_poll(m_multi, nullptr, 0, 50, nullptr);
    }
    curl_multi_remove_handle(m_multi, t.easy);
    if (code == CURLE_OK) curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.response.status);
    return code;
}

namespace {

// The status a proxy answered the tunnel's CONNECT with when it did not open it; 0 otherwise.
long proxyRefusal(const Transfer& t) {
    long status = 0;
    if (t.easy) curl_easy_getinfo(t.easy, CURLINFO_HTTP_CONNECTCODE, &status);
    return status >= 200 && status < 300 ? 0 : status;
}

// Where the user changes the proxy a transfer went through.
std::string proxyPlace(ProxySource source) {
    const std::string setting = "ustawienie \"Proxy\" w sekcji \"IRZPLUS\" ustawień programu";
    switch (source) {
        case ProxySource::System:
            return "ustawienia serwera proxy systemu Windows (albo " + setting + ", które ma pierwszeństwo)";
        case ProxySource::Environment:
            return "zmienne środowiskowe https_proxy i no_proxy (albo " + setting +
                   ", które ma pierwszeństwo)";
        default:
            return setting;
    }
}

}  // namespace

FailureKind RegistryTransport::classify(const Transfer& t, CURLcode code) const {
    if (t.tooLarge || t.pastDeadline) return FailureKind::Final;
    if (code == CURLE_OK) return FailureKind::None;
    if (t.timedOut) return FailureKind::Retryable;
    // A proxy that turned the tunnel down answers the same again.
    if (proxyRefusal(t) != 0) return FailureKind::Final;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return FailureKind::Retryable;
        default:
            return FailureKind::Final;
    }
}

void RegistryTransport::raise(const Transfer& t, CURLcode code, int attempts, bool budgetSpent) const {
    const std::string host = urlHostPort(t.request->url);
    // The first line says what happened and what to do; the second gives curl's own text.
    std::string message;
    const std::string proxy = t.proxy.empty() ? std::string() : shownProxy(t.proxy);
    const long refusal = proxyRefusal(t);
    // curl's own text may quote the proxy as it was given, password and all.
    std::string detail =
        "Szczegóły: serwer " + host + (proxy.empty() ? "" : " przez proxy " + proxy) + ", " +
        withoutProxyCredentials(
            t.errorBuffer[0] ? std::string(t.errorBuffer) : std::string(curl_easy_strerror(code)), t.proxy);
    const std::string viaProxy = "Serwer pośredniczący (proxy) " + proxy;
    if (t.tooLarge) {
        message = "Odpowiedź rejestru jest większa niż dopuszczalne " + sizeText(settings().maxAnswerBytes) +
                  " i została odrzucona. Limit można zwiększyć ustawieniem \"MaxAnswerMB\" w sekcji "
                  "\"IRZPLUS\".";
        detail =
            "Szczegóły: serwer " + host + ", odpowiedź przerwana po " + sizeText(settings().maxAnswerBytes);
    } else if (t.pastDeadline) {
        message = "Rejestr IRZplus nie udzielił odpowiedzi w limicie czasu wywołania (" +
                  seconds(settings().callBudget) +
                  "). Spróbuj ponownie później; limit można zmienić ustawieniem \"CallBudgetSeconds\" w "
                  "sekcji \"IRZPLUS\".";
    } else if (t.timedOut || code == CURLE_OPERATION_TIMEDOUT) {
        message = "Rejestr IRZplus nie odpowiedział w wyznaczonym czasie (" +
                  seconds(t.request->policy.idleTimeout) + "). Spróbuj ponownie później.";
    } else if (refusal == 407) {
        message = viaProxy +
                  (proxyUserInfo(t.proxy).empty()
                       ? " wymaga logowania (HTTP 407). Podaj nazwę użytkownika i hasło serwera "
                         "pośredniczącego w ustawieniu \"Proxy\" w sekcji \"IRZPLUS\" "
                         "(http://użytkownik:hasło@serwer:port) albo poproś administratora sieci o "
                         "dostęp do "
                       : " nie przyjął podanej nazwy użytkownika lub hasła (HTTP 407). Popraw je w "
                         "ustawieniu \"Proxy\" w sekcji \"IRZPLUS\" albo poproś administratora sieci o "
                         "dostęp do ") +
                  host + ".";
    } else if (refusal >= 500) {
        message = viaProxy + " nie może połączyć się z serwerem " + host + " (HTTP " +
                  std::to_string(refusal) + "). Sprawdź połączenie z internetem i spróbuj ponownie później.";
    } else if (refusal != 0) {
        message = viaProxy + " odmówił połączenia z serwerem " + host + " (HTTP " + std::to_string(refusal) +
                  "). Poproś administratora sieci o dopuszczenie połączeń z " + host + " albo zmień " +
                  proxyPlace(t.proxySource) + ".";
    } else if (code == CURLE_COULDNT_RESOLVE_PROXY) {
        message = "Nie można odnaleźć serwera pośredniczącego (proxy) " + proxy + ". Sprawdź " +
                  proxyPlace(t.proxySource) + " i spróbuj ponownie.";
    } else if (code == CURLE_COULDNT_CONNECT && !proxy.empty()) {
        message = "Nie można połączyć się z serwerem pośredniczącym (proxy) " + proxy + ". Sprawdź " +
                  proxyPlace(t.proxySource) + " i spróbuj ponownie.";
    } else if (code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR ||
               code == CURLE_PARTIAL_FILE || code == CURLE_HTTP2 || code == CURLE_HTTP2_STREAM) {
        message = "Połączenie z rejestrem zostało przerwane. Spróbuj ponownie później.";
    } else if (code == CURLE_COULDNT_RESOLVE_HOST) {
        message = "Nie można odnaleźć serwera rejestru " + host +
                  ". Sprawdź połączenie z internetem i spróbuj ponownie.";
    } else if (code == CURLE_COULDNT_CONNECT) {
        message = "Nie można połączyć się z serwerem " + host +
                  ". Sprawdź połączenie z internetem i spróbuj ponownie.";
    } else if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CONNECT_ERROR ||
               code == CURLE_SSL_CACERT_BADFILE || code == CURLE_SSL_CERTPROBLEM) {
        message = "Nie można nawiązać bezpiecznego połączenia z serwerem " + host +
                  ". Sprawdź datę i godzinę komputera i spróbuj ponownie.";
    } else {
        message = "Błąd połączenia z rejestrem IRZplus (serwer " + host + "). Spróbuj ponownie później.";
    }
    if (attempts > 0)
        detail +=
            "; ponowiono " + std::to_string(attempts) + " " + polishCounted(attempts, "raz", "razy", "razy");
    if (budgetSpent)
        detail += " w limicie czasu wywołania (" + seconds(settings().callBudget) +
                  ", ustawienie \"CallBudgetSeconds\" w sekcji \"IRZPLUS\")";
    if (documentSent(t)) {
        // The answer that did come was cut short: why goes into the detail.
        if (t.tooLarge || t.pastDeadline) detail += " (" + message + ")";
        throwMaybeAccepted("Nie otrzymano odpowiedzi serwera " + host, detail);
    }
    throw RegistryError(message + "\n" + detail);
}

namespace {

// Attempt 0 gives 50 ms, attempt 1 gives 100 ms, and from attempt 19 on it stays at 1000 ms.
std::chrono::milliseconds retryPause(int attempt) {
    // A short, growing pause: a server that dropped us gets a moment, a user waits little.
    return std::chrono::milliseconds(std::min(50 * (attempt + 1), 1000));
}

}  // namespace

// `attempt` counts from 0: with 3 reconnections, attempts 0, 1 and 2 may be followed by another,
// so at most 4 tries are made.
bool RegistryTransport::mayRetry(const Transfer& t, int attempt) const {
    return attempt < t.request->policy.reconnections && Clock::now() + retryPause(attempt) < t.deadline;
}

void RegistryTransport::screen(const Transfer& t) const {
    const HttpResponse& r = t.response;
    const std::string host = urlHostPort(t.request->url);
    const bool unknownOutcome = documentSent(t);
    const std::string detail = registryStatusDetail(host, r.status, r.reason);
    auto refuse = [&](const std::string& why, bool withDetail = true) {
        if (unknownOutcome) throwMaybeAccepted(why, detail, r.status, r.body);
        throw RegistryError(withDetail ? why + "\n" + detail : why, r.status, r.body);
    };
    const std::string status = "HTTP " + std::to_string(r.status);
    // Redirects are never followed: a registry that sends one elsewhere has not answered.
    if (redirect(r.status))
        refuse("Serwer " + host + " odpowiedział przekierowaniem (" + status + ") zamiast danych");
    if (r.status == 204) refuse("Serwer " + host + " odpowiedział bez treści (" + status + ")");
    const bool success = successStatus(r.status);
    if (success && t.unpacker && !t.unpacker->complete())
        refuse("Odpowiedź serwera rejestru jest niepoprawna: jej spakowanej treści (Content-Encoding: " +
                   t.unpacker->encoding() + ") nie można odczytać",
               false);
    const bool nestingWithin = t.unpacker ? t.unpacker->nestingWithin() : AnswerNestingWithin(r.body);
    if (success && !nestingWithin)
        refuse("Odpowiedź serwera rejestru jest niepoprawna: zagnieżdżenie głębsze niż " +
                   std::to_string(MaxAnswerDepth) + " poziomów",
               false);
    if (!unknownOutcome) return;
    // A gateway that lost the registry's answer, or a token refused only once the document
    // was in: the registry may hold it all the same.
    if (r.status == 401 || r.status == 502 || r.status == 503 || r.status == 504)
        throwMaybeAccepted("Serwer " + host + " odpowiedział " + status, detail, r.status, r.body);
    if (success && !nlohmann::json::accept(r.body))
        throwMaybeAccepted("Odpowiedź serwera " + host + " nie jest poprawnym JSON", detail, r.status,
                           r.body);
}

void RegistryTransport::waitFor(std::chrono::milliseconds pause) {
    auto until = Clock::now() + pause;
    while (Clock::now() < until) {
        if (cancelled()) throw RegistryCancelled();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void RegistryTransport::pauseBeforeRetry(int attempt) {
    m_dm.retryNotice(attempt + 1);
    waitFor(retryPause(attempt));
}

bool RegistryTransport::mayRepeatStatus(const Transfer& t, int attempt,
                                        std::chrono::milliseconds pause) const {
    return t.request->repeatAfterSent && attempt < t.request->policy.reconnections &&
           Clock::now() + pause < t.deadline;
}

void RegistryTransport::unavailableNotice(int attempt) {
    m_dm.retryNotice(attempt + 1, true);
}

bool RegistryTransport::signInFailed() {
    return ++m_failedSignIns < MaxFailedSignIns;
}

HttpResponse RegistryTransport::performDirect(const HttpRequest& request) {
    checkUrl(request.url);
    Transfer t;
    t.easy = m_easy;
    const auto deadline = callDeadline();
    for (int attempt = 0;; ++attempt) {
        if (cancelled()) throw RegistryCancelled();
        prepare(t, request, deadline);
        CURLcode code = runOnce(t);
        FailureKind kind = classify(t, code);
        if (kind == FailureKind::None) {
            const long status = t.response.status;
            const bool repeatable =
                request.signIn ? status == 429 || (status >= 500 && status <= 599) : transientStatus(status);
            if (repeatable && request.repeatAfterSent && (!request.signIn || signInFailed())) {
                const auto pause = transientPause(t.response, attempt);
                if (mayRepeatStatus(t, attempt, pause)) {
                    unavailableNotice(attempt);
                    waitFor(pause);
                    continue;
                }
            }
            screen(t);
            t.takePacked();
            return std::move(t.response);
        }
        if (kind == FailureKind::Retryable && !documentSent(t)) {
            // A sign-in stopped by its few password POSTs did not spend the budget.
            const bool allowed = !request.signIn || signInFailed();
            if (allowed && mayRetry(t, attempt)) {
                pauseBeforeRetry(attempt);
                continue;
            }
            raise(t, code, attempt, allowed && attempt < request.policy.reconnections);
        }
        raise(t, code, attempt);
    }
}

// The exception is carried out by hand, so it does not pass through the runner and reaches the
// caller with its type intact.
HttpResponse RegistryTransport::perform(const HttpRequest& request) {
    HttpResponse response;
    std::exception_ptr error;
    runThroughRunner([&] {
        try {
            response = performDirect(request);
        } catch (...) {
            error = std::current_exception();
        }
    });
    if (error) std::rethrow_exception(error);
    return response;
}

void RegistryTransport::rememberCredentials(std::string login, std::string password) {
    m_login = std::move(login);
    m_password = std::move(password);
    m_haveCredentials = true;
}

// The depth is checked before parsing. Broken JSON raises nothing: the parser returns a discarded
// value, which is not an object and so gives no token.
std::optional<std::string> RegistryTransport::accessTokenOf(const std::string& body) {
    if (!AnswerNestingWithin(body)) return std::nullopt;
    nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto it = j.find("access_token");
    if (it == j.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::string> RegistryTransport::parseTokenAnswer(const std::string& body) {
    auto token = accessTokenOf(body);
    // ValidBearerToken accepts an empty text; it is accessTokenOf that rules out an empty token.
    if (!token || !ValidBearerToken(*token)) return std::nullopt;
    return token;
}

void RegistryTransport::rememberTokenLifetime(const std::string& token, const std::string& tokenAnswer) {
    // Cleared first, so an answer without a usable "expires_in" leaves no lifetime of an earlier
    // token behind; tokenNearItsEnd then answers false.
    m_timedToken.clear();
    nlohmann::json j = AnswerNestingWithin(tokenAnswer) ? nlohmann::json::parse(tokenAnswer, nullptr, false)
                                                        : nlohmann::json();
    if (!j.is_object()) return;
    auto it = j.find("expires_in");
    if (it == j.end() || !it->is_number() || it->get<double>() <= 0) return;
    // The cap of a year keeps a huge number from overflowing the conversion to milliseconds. The
    // time runs from now, when the answer is processed: 300 gives an end 300000 ms ahead.
    const double lifetime = std::min(it->get<double>(), 365.0 * 24 * 3600);
    m_timedToken = token;
    m_tokenEnds = Clock::now() + std::chrono::milliseconds(static_cast<long long>(lifetime * 1000));
}

// Only the token whose lifetime was recorded can be near its end; any other gives false. With a
// lifetime of 300 s this turns true after 270 s.
bool RegistryTransport::tokenNearItsEnd(const std::string& token) const {
    // Time enough for the document to reach the registry on a slow line.
    constexpr auto margin = std::chrono::seconds(30);
    return !m_timedToken.empty() && token == m_timedToken && Clock::now() + margin >= m_tokenEnds;
}

// Accepts allowed characters followed by nothing but "=": "abc==" passes, "ab=c" and "=" do not.
// Blanks and line breaks are refused, so a token cannot add a header line. An empty text passes.
bool ValidBearerToken(std::string_view token) {
    if (token.size() > MaxBearerTokenLength) return false;
    std::size_t i = 0;
    for (; i < token.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(token[i]);
        if (!(std::isalnum(c) && c < 0x80) && c != '-' && c != '.' && c != '_' && c != '~' && c != '+' &&
            c != '/')
            break;
    }
    if (i == 0 && !token.empty()) return false;
    for (; i < token.size(); ++i)
        if (token[i] != '=') return false;
    return true;
}

std::string BearerHeader(const std::string& token) {
    if (!ValidBearerToken(token))
        throw RegistryError(
            "Token dostępu ma niedozwoloną postać (dozwolone są litery, cyfry, znaki - . _ ~ + / i końcowe "
            "=, "
            "najwyżej " +
            std::to_string(MaxBearerTokenLength) + " znaków); żądania do rejestru nie wysłano");
    return "Authorization: Bearer " + token;
}

HttpRequest RegistryTransport::tokenRequest(const std::string& login, const std::string& password) const {
    HttpRequest r;
    r.method = HttpRequest::Method::Post;
    r.url = settings().identityUrl + "/auth/realms/ewniosekplus/protocol/openid-connect/token";
    // No Accept header; no "Expect: 100-continue" round trip either.
    r.headers = {"Content-Type: application/x-www-form-urlencoded", "Accept:", "Expect:"};
    r.signIn = true;
    WriteUTF8(r.body, "username=" + percentEncode(login) + "&password=" + percentEncode(password) +
                          "&client_id=" + percentEncode(settings().clientId) + "&grant_type=password");
    r.policy = settings().token;
    return r;
}

bool RegistryTransport::renewToken() {
    if (!m_haveCredentials || m_failedSignIns >= MaxFailedSignIns) return false;
    HttpResponse r;
    try {
        r = performDirect(tokenRequest(m_login, m_password));
    } catch (const RegistryCancelled&) {
        throw;
    } catch (const RegistryError&) {
        return false;
    }
    if (r.status != 200) return false;
    auto token = parseTokenAnswer(r.body);
    if (!token) return false;
    m_dm.token() = *token;
    rememberTokenLifetime(*token, r.body);
    return true;
}

namespace {

void setBearer(HttpRequest& request, const std::string& token) {
    // Built before the old header is removed: if the token is refused, the exception leaves the
    // request unchanged.
    std::string header = BearerHeader(token);
    std::erase_if(request.headers, [](const std::string& h) { return h.starts_with("Authorization:"); });
    request.headers.push_back(std::move(header));
}

}  // namespace

// If the call used token A and the module now holds B, this returns true without asking the
// identity server. B is not checked; the repeated request will show whether it works.
bool RegistryTransport::freshTokenFor(const std::string& usedToken) {
    // Another call may have renewed the token already; then the newer one is simply tried.
    if (!m_dm.token().empty() && m_dm.token() != usedToken) return true;
    return renewToken();
}

HttpResponse RegistryTransport::authorizedDirect(HttpRequest request, const std::string& token) {
    // A document is never sent twice, so it cannot learn of an expired token from a 401: a
    // token about to end is renewed before it goes out.
    if (!request.repeatAfterSent && tokenNearItsEnd(token) && renewToken()) {
        setBearer(request, m_dm.token());
        return performDirect(request);
    }
    setBearer(request, token);
    if (!request.repeatAfterSent) {
        try {
            return performDirect(request);
        } catch (const RegistryMaybeAccepted& e) {
            // This document is not sent again, but the ones after it need a token that works.
            if (e.status() == 401) freshTokenFor(token);
            throw;
        }
    }
    HttpResponse r = performDirect(request);
    // The identity server's tokens live minutes; a long download outlives one.
    if (r.status == 401 && request.repeatAfterSent && freshTokenFor(token)) {
        setBearer(request, m_dm.token());
        r = performDirect(request);
    }
    return r;
}

// The whole sequence, with any token renewal and repeat, runs as one piece of work in the runner.
HttpResponse RegistryTransport::authorized(HttpRequest request, const std::string& token) {
    HttpResponse response;
    std::exception_ptr error;
    runThroughRunner([&] {
        try {
            response = authorizedDirect(std::move(request), token);
        } catch (...) {
            error = std::current_exception();
        }
    });
    if (error) std::rethrow_exception(error);
    return response;
}

}  // namespace kv::registry
