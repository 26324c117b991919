#include "RegistryTransport.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>

#include "TdmIRZ_PLUS.h"

namespace kv {

namespace {

using Clock = std::chrono::steady_clock;

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->response.body.append(data, size * count);
    t->lastActivity = Clock::now();
    return size * count;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    t->lastActivity = Clock::now();
    if (line.starts_with("HTTP/")) {
        // "HTTP/1.1 404 Not Found": the reason phrase follows the second blank.
        t->response.reason.clear();
        auto first = line.find(' ');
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

int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    if (dlnow != t->lastDown || ulnow != t->lastUp) {
        t->lastDown = dlnow;
        t->lastUp = ulnow;
        t->lastActivity = Clock::now();
    }
    t->uploaded = std::max(t->uploaded, ulnow);
    return 0;
}

std::string hostOf(const std::string& url) {
    auto start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    auto end = url.find_first_of("/?", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

Transfer::~Transfer() {
    if (headers) curl_slist_free_all(headers);
}

std::string percentEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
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

RegistryTransport::RegistryTransport(TdmIRZ_PLUS& dm) : m_dm(dm) {
    globalInit();
    m_multi = curl_multi_init();
    m_share = curl_share_init();
    m_easy = curl_easy_init();
    if (!m_multi || !m_share || !m_easy) throw RegistryError("Nie można przygotować połączenia z rejestrem");
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    // Enough cached connections for the ahead-fetching and the single calls beside it.
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, 40L);
}

RegistryTransport::~RegistryTransport() {
    curl_easy_cleanup(m_easy);
    curl_multi_cleanup(m_multi);
    curl_share_cleanup(m_share);
}

const RegistrySettings& RegistryTransport::settings() const {
    return m_dm.settings();
}

void RegistryTransport::setCallRunner(std::function<void(const std::function<void()>&)> runner) {
    m_runner = std::move(runner);
}

void RegistryTransport::runThroughRunner(const std::function<void()>& work) {
    if (m_runner)
        m_runner(work);
    else
        work();
}

void RegistryTransport::prepare(Transfer& t, const HttpRequest& request) {
    const RegistrySettings& s = settings();
    CURL* e = t.easy;
    curl_easy_reset(e);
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
    t.errorBuffer[0] = '\0';

    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SHARE, m_share);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.policy.idleTimeout.count()));
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    // The peer is always verified; an extra CA file adds to the system store, never replaces it.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!s.caFile.empty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, s.caFile.c_str());
        std::error_code ec;
        if (std::filesystem::is_directory("/etc/ssl/certs", ec))
            curl_easy_setopt(e, CURLOPT_CAPATH, "/etc/ssl/certs");
    } else {
        // The bundle alone: curl then keeps the loaded store in the multi handle instead of
        // reading the whole bundle again for every new connection.
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    // curl repeats on its own a request whose reused connection died before any answer; a
    // document must never go out twice, so it always gets a connection of its own.
    if (!s.reuseConnections || !request.repeatAfterSent) {
        curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    }
    if (request.method == HttpRequest::Method::Post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.c_str());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
}

bool RegistryTransport::checkIdle(Transfer& t) {
    if (Clock::now() - t.lastActivity > t.request->policy.idleTimeout) t.timedOut = true;
    return t.timedOut;
}

void RegistryTransport::collectFinished() {
    CURLMsg* msg;
    int queued;
    while ((msg = curl_multi_info_read(m_multi, &queued)))
        if (msg->msg == CURLMSG_DONE) m_finished.emplace_back(msg->easy_handle, msg->data.result);
}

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
            curl_multi_remove_handle(m_multi, t.easy);
            throw RegistryCancelled();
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

FailureKind RegistryTransport::classify(const Transfer& t, CURLcode code) const {
    if (code == CURLE_OK) return FailureKind::None;
    if (t.timedOut) return FailureKind::Retryable;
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

void RegistryTransport::raise(const Transfer& t, CURLcode code, int attempts) const {
    const std::string host = hostOf(t.request->url);
    std::string detail = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(code);
    std::string message;
    if (t.timedOut || code == CURLE_OPERATION_TIMEDOUT) {
        auto ms = t.request->policy.idleTimeout.count();
        message = "Serwer " + host + " nie odpowiedział w wyznaczonym czasie (" +
                  (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms") + ")";
    } else if (code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR ||
               code == CURLE_PARTIAL_FILE || code == CURLE_HTTP2 || code == CURLE_HTTP2_STREAM) {
        message = "Serwer " + host + " zerwał połączenie (" + detail + ")";
    } else if (code == CURLE_COULDNT_RESOLVE_HOST) {
        message = "Nie można odnaleźć serwera " + host + " (" + detail + ")";
    } else if (code == CURLE_COULDNT_CONNECT) {
        message = "Nie można połączyć się z serwerem " + host + " (" + detail + ")";
    } else if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CONNECT_ERROR ||
               code == CURLE_SSL_CACERT_BADFILE || code == CURLE_SSL_CERTPROBLEM) {
        message = "Nie można nawiązać bezpiecznego połączenia z serwerem " + host + " (" + detail + ")";
    } else {
        message = "Błąd połączenia z serwerem " + host + " (" + detail + ")";
    }
    if (attempts > 0) message += "; ponowiono " + std::to_string(attempts) + " razy";
    throw RegistryError(message);
}

void RegistryTransport::pauseBeforeRetry(int attempt) {
    // A short, growing pause: a server that dropped us gets a moment, a user waits little.
    auto pause = std::chrono::milliseconds(std::min(50 * (attempt + 1), 1000));
    auto until = Clock::now() + pause;
    while (Clock::now() < until) {
        if (cancelled()) throw RegistryCancelled();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

HttpResponse RegistryTransport::performDirect(const HttpRequest& request) {
    Transfer t;
    t.easy = m_easy;
    for (int attempt = 0;; ++attempt) {
        if (cancelled()) throw RegistryCancelled();
        prepare(t, request);
        CURLcode code = runOnce(t);
        FailureKind kind = classify(t, code);
        if (kind == FailureKind::None) return std::move(t.response);
        if (kind == FailureKind::Retryable && !request.repeatAfterSent && t.bodySentWhole())
            throw RegistryMaybeAccepted(
                "Nie otrzymano odpowiedzi serwera " + hostOf(request.url) +
                " po wysłaniu dokumentu. Dokument mógł zostać przyjęty przez rejestr: sprawdź listę "
                "dokumentów, zanim wyślesz go ponownie.");
        if (kind == FailureKind::Retryable && attempt < request.policy.reconnections) {
            pauseBeforeRetry(attempt);
            continue;
        }
        raise(t, code, attempt);
    }
}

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

std::optional<std::string> RegistryTransport::parseTokenAnswer(const std::string& body) {
    nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto it = j.find("access_token");
    if (it == j.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return it->get<std::string>();
}

HttpRequest RegistryTransport::tokenRequest(const std::string& login, const std::string& password) const {
    HttpRequest r;
    r.method = HttpRequest::Method::Post;
    r.url = settings().identityUrl + "/auth/realms/ewniosekplus/protocol/openid-connect/token";
    // No Accept header; no "Expect: 100-continue" round trip either.
    r.headers = {"Content-Type: application/x-www-form-urlencoded", "Accept:", "Expect:"};
    WriteUTF8(r.body, "username=" + percentEncode(login) + "&password=" + percentEncode(password) +
                          "&client_id=" + percentEncode(settings().clientId) + "&grant_type=password");
    r.policy = settings().token;
    return r;
}

bool RegistryTransport::renewToken() {
    if (!m_haveCredentials) return false;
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
    return true;
}

namespace {

void setBearer(HttpRequest& request, const std::string& token) {
    static const std::string prefix = "Authorization: Bearer ";
    std::erase_if(request.headers, [](const std::string& h) { return h.starts_with("Authorization:"); });
    request.headers.push_back(prefix + token);
}

}  // namespace

bool RegistryTransport::freshTokenFor(const std::string& usedToken) {
    // Another call may have renewed the token already; then the newer one is simply tried.
    if (!m_dm.token().empty() && m_dm.token() != usedToken) return true;
    return renewToken();
}

HttpResponse RegistryTransport::authorizedDirect(HttpRequest request, const std::string& token) {
    setBearer(request, token);
    HttpResponse r = performDirect(request);
    // The identity server's tokens live minutes; a long download outlives one.
    if (r.status == 401 && freshTokenFor(token)) {
        setBearer(request, m_dm.token());
        r = performDirect(request);
    }
    return r;
}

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

}  // namespace kv
