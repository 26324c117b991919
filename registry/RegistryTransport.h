#pragma once

// The HTTP exchange under every registry call: one curl multi handle per client module keeps
// the connections, the TLS sessions and the CA store for the whole run; single calls reuse
// one easy handle, the ahead-fetching adds its own to the same multi handle.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "registry/PackedAnswer.h"
#include "registry/RegistrySettings.h"

namespace kv::registry {

class TdmIRZ_PLUS;

struct HttpRequest {
    enum class Method { Get, Post };
    Method method = Method::Get;
    std::string url;
    std::vector<std::string> headers;  // "Name: value"; "Name:" removes one curl would send
    std::string body;                  // sent with a POST
    TransferPolicy policy;
    // False for a document submission: once its body went out whole, it is not sent again.
    bool repeatAfterSent = true;
    // A password POST: each goes out on a connection of its own, and only a few fail per run.
    bool signIn = false;
    // Only gzip or deflate is asked for, and a success's body is kept packed as it came
    // (HttpResponse::packed); the body of any other status is inflated into `body`.
    bool keepPacked = false;
};

struct HttpResponse {
    long status = 0;
    std::string reason;  // the reason phrase; empty over HTTP/2
    std::string body;
    std::string retryAfter;  // the "Retry-After" header's value
    // A success's body of a request that keeps it packed; `body` stays empty then.
    PackedAnswer packed;
};

// The statuses of a gateway that is overloaded or has lost the registry for a while: a call
// that changes nothing is sent again after a pause.
bool transientStatus(long status);
// The pause before the next try of a call answered `r` (attempt 0 is the first repeat):
// exponential with jitter, or the answer's "Retry-After" (seconds or an HTTP date) when
// longer, capped.
std::chrono::milliseconds transientPause(const HttpResponse& r, int attempt);
// The answer's "Retry-After" alone (capped); 0 when it has none.
std::chrono::milliseconds askedPause(const HttpResponse& r);

// Where the proxy of a call came from, for the messages that name it.
enum class ProxySource { None, Setting, System, Environment };

// One transfer on an easy handle: the request, what arrived, and the state the idle and
// cancel checks need.
struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    const HttpRequest* request = nullptr;
    HttpResponse response;
    std::chrono::steady_clock::time_point lastActivity;
    curl_off_t lastDown = -1, lastUp = -1;
    curl_off_t uploaded = 0;
    bool timedOut = false;
    // The end of the call's time budget; passing it ends the transfer for good.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    bool pastDeadline = false;
    // The answer grew (or announced itself) beyond the settings' limit; the transfer stopped.
    std::size_t maxBody = 0;
    bool tooLarge = false;
    // Of a request that keeps its answer packed: the status and Content-Encoding of the
    // answer the body belongs to, and its bytes as they came.
    long headerStatus = 0;
    std::string contentEncoding;
    std::unique_ptr<AnswerUnpacker> unpacker;
    std::size_t received = 0;  // bytes of the body, as they came
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // The proxy the transfer goes through (as curl was given it, credentials included), empty
    // when it goes direct.
    std::string proxy;
    ProxySource proxySource = ProxySource::None;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer();

    // A success's packed answer, once screened, into response.packed.
    void takePacked();

    bool bodySentWhole() const {
        return request && !request->body.empty() && uploaded >= static_cast<curl_off_t>(request->body.size());
    }
};

enum class FailureKind { None, Retryable, Final };

// The connections of a run: the multi handle with its cached connections and CA store, and the
// share handle with the TLS sessions and the resolved names. They carry no user (every request
// brings its own bearer token, no cookie is kept), so client modules made one after another may
// take them in turn; curl reuses a connection only for the same host and TLS settings.
class RegistryConnections {
  public:
    RegistryConnections();
    ~RegistryConnections();
    RegistryConnections(const RegistryConnections&) = delete;
    RegistryConnections& operator=(const RegistryConnections&) = delete;

    CURLM* multi() const { return m_multi; }
    CURLSH* share() const { return m_share; }
    // A curl handle is driven from one place at a time: only one transport holds them. False
    // while another does.
    bool take();
    void release();

  private:
    CURLM* m_multi = nullptr;
    CURLSH* m_share = nullptr;
    std::atomic<bool> m_taken{false};
};

class RegistryTransport {
  public:
    // `connections`: those of the run to use while no other transport holds them; without
    // (or while they are held) the transport makes its own.
    explicit RegistryTransport(TdmIRZ_PLUS& dm, std::shared_ptr<RegistryConnections> connections = nullptr);
    ~RegistryTransport();

    void setCallRunner(std::function<void(const std::function<void()>&)> runner);
    void setCancelFlag(std::atomic<bool>* flag) { m_cancel = flag; }
    bool cancelled() const { return m_cancel && m_cancel->load(); }

    // One exchange with the automatic reconnections; any answer with a status is returned.
    // Raises RegistryError when no answer came, RegistryCancelled when cancelled. Runs
    // through the call runner.
    HttpResponse perform(const HttpRequest& request);
    // The same without the runner (for a caller already inside it).
    HttpResponse performDirect(const HttpRequest& request);

    // An API exchange with a bearer token: an answer 401 gets a new token once (with the
    // credentials of the last successful token request) and the exchange is repeated.
    HttpResponse authorized(HttpRequest request, const std::string& token);
    HttpResponse authorizedDirect(HttpRequest request, const std::string& token);

    void rememberCredentials(std::string login, std::string password);
    // The lifetime the identity server gave the token ("expires_in" of its answer), so that a
    // document is not sent with a token about to end.
    void rememberTokenLifetime(const std::string& token, const std::string& tokenAnswer);
    // Asks for a new token with the remembered credentials; true when the module's token was
    // replaced. Raises only RegistryCancelled.
    bool renewToken();

    // Whether a call answered 401 with `usedToken` has a newer token to repeat with.
    bool freshTokenFor(const std::string& usedToken);

    // The token request as the token routine sends it, and the token of its answer.
    HttpRequest tokenRequest(const std::string& login, const std::string& password) const;
    // The "access_token" text of a token answer, when it is a non-empty string.
    static std::optional<std::string> accessTokenOf(const std::string& body);
    // The same, only when it is a valid bearer token.
    static std::optional<std::string> parseTokenAnswer(const std::string& body);

    void runThroughRunner(const std::function<void()>& work);

    // For the ahead-fetching. Finished transfers of the shared multi handle are collected
    // once and taken by whoever waits for them.
    CURLM* multi() { return m_multi; }
    CURLSH* share() { return m_share; }
    void collectFinished();
    bool takeFinished(CURL* easy, CURLcode& code);
    // `deadline`: the end of the call's time budget (callDeadline()).
    void prepare(Transfer& t, const HttpRequest& request, std::chrono::steady_clock::time_point deadline);
    std::chrono::steady_clock::time_point callDeadline() const;
    // Whether the transfer's idle time-out or the call's deadline passed; marks it.
    bool checkIdle(Transfer& t);
    FailureKind classify(const Transfer& t, CURLcode code) const;
    // Raises the failure of a transfer that got no usable answer; a document whose body went
    // out whole gets RegistryMaybeAccepted.
    [[noreturn]] void raise(const Transfer& t, CURLcode code, int attempts, bool budgetSpent = false) const;
    // Whether one more try fits: within the reconnections and with the pause before it ending
    // inside the call's budget.
    bool mayRetry(const Transfer& t, int attempt) const;
    // Tells the user a reconnection is under way, then pauses before it.
    void pauseBeforeRetry(int attempt);
    // Whether a call that changes nothing, answered with a transient status, is tried again
    // after `pause`: within its repeats and the call's budget, and for a sign-in within the
    // failed password POSTs a run allows.
    bool mayRepeatStatus(const Transfer& t, int attempt, std::chrono::milliseconds pause) const;
    // Tells the user the registry is away and a repeat is under way.
    void unavailableNotice(int attempt);
    // A new sign-in of the user: the failed password POSTs are counted from here.
    void startSignIn() { m_failedSignIns = 0; }
    // At most this many password POSTs fail (dropped or answered 5xx or 429) per sign-in and
    // the token renewals after it: an identity server locks an account for fewer.
    static constexpr int MaxFailedSignIns = 3;
    // Checks an answer with a status before the caller sees it: a redirect or a 204 is an
    // error; an answer nested too deeply is refused; after a document's body went out, a
    // 401, 502, 503, 504 or a body that is not JSON leaves its fate unknown
    // (RegistryMaybeAccepted).
    void screen(const Transfer& t) const;
    // Refuses a URL that is not https:// (plain http:// only to loopback, and only when the
    // settings allow it). Nothing is sent for a refused URL.
    void checkUrl(const std::string& url) const;
    const RegistrySettings& settings() const;
    TdmIRZ_PLUS& dm() { return m_dm; }

    // The proxy of calls to `url`'s scheme and host, asked once per run of the module.
    struct ProxyChoice {
        // As curl is to be told: nullopt leaves it to curl (its environment variables), an
        // empty text goes direct.
        std::optional<std::string> forCurl;
        std::string used;  // the proxy the calls go through; empty: direct
        ProxySource source = ProxySource::None;
    };
    const ProxyChoice& proxyFor(const std::string& url);

  private:
    CURLcode runOnce(Transfer& t);
    // The options every request of a handle shares, set on its first use.
    void setUpHandle(CURL* easy);
    void* setUpMark() const;
    std::string m_setUpCaFile;
    std::uint64_t m_setUpGeneration = 1;
    // Windows: the CA file's certificates and the system store's roots in one PEM text, made
    // when the CA file changes; empty where the file holds no certificate (it is handed to curl
    // as a file then, which reports it as Linux does).
    std::string m_caBundle;

    TdmIRZ_PLUS& m_dm;
    std::shared_ptr<RegistryConnections> m_connections;
    CURLM* m_multi = nullptr;
    CURLSH* m_share = nullptr;
    CURL* m_easy = nullptr;
    std::function<void(const std::function<void()>&)> m_runner;
    std::atomic<bool>* m_cancel = nullptr;
    std::vector<std::pair<CURL*, CURLcode>> m_finished;
    std::map<std::string, ProxyChoice> m_proxies;
    bool tokenNearItsEnd(const std::string& token) const;

    // Counts a failed password POST; false once no more may be sent.
    bool signInFailed();
    // Sleeps, watching the cancel flag.
    void waitFor(std::chrono::milliseconds pause);
    int m_failedSignIns = 0;

    std::string m_login, m_password;
    bool m_haveCredentials = false;
    std::string m_timedToken;
    std::chrono::steady_clock::time_point m_tokenEnds{};
};

// "Authorization: Bearer " and the token; raises RegistryError for a token ValidBearerToken
// refuses, so that nothing is sent with it.
std::string BearerHeader(const std::string& token);

// Percent-encoding of a query or form value (RFC 3986 unreserved characters stay).
std::string percentEncode(std::string_view text);

// The proxy of a Windows proxy list ("host:port", or "http=host:port;https=host:port") for a
// URL of `scheme`, as "http://host:port"; empty when the list names none for it.
std::string proxyFromList(std::string_view list, std::string_view scheme);
// Whether `host` (no port) is on a Windows bypass list ("*.local;10.*;<local>").
bool bypassesProxy(std::string_view host, std::string_view bypass);
// Whether `host` is on a no_proxy list as curl reads it ("*", "example.com,.local,10.0.0.0/8").
bool noProxyCovers(std::string_view host, std::string_view noProxy);
// The proxy curl takes from the environment for `url` (https_proxy, all_proxy, ..., no_proxy
// applied); empty when none.
std::string environmentProxyFor(const std::string& url);
// A proxy as the user is shown it: host and port, never a user name or password.
std::string shownProxy(const std::string& proxy);
// `text` with the user name and password of `proxy` blotted out.
std::string withoutProxyCredentials(std::string text, const std::string& proxy);

#ifdef _WIN32
// Schannel trusts a CA file's certificates alone, in place of the system store. For the file to
// add to the store, as on Linux, the store's roots go along with it: the file's text followed by
// every root of the store, in PEM. Empty when the file is not there or holds no certificate.
std::string caFileWithSystemRoots(const std::string& caFile);
#endif

}  // namespace kv::registry
