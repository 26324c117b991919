/*
 * Signs in to the registry, asks it for herds, animals and documents, and submits one kind of
 * document. The free functions build a path or a JSON body and send it through the module's one
 * transport, which the first call makes under m_transportMutex. Beside it, a worker thread with a
 * transport of its own can fetch ahead the token, the herd list and the first list. The sign-in
 * and the herd query collect the first two themselves, and takeListAhead hands out the third. The
 * order is token, herds, list, since each later answer is asked for with what the earlier one
 * brought. An ahead answer that failed or does not match the question is discarded, and the
 * ordinary call is made instead.
 */
#include "registry/TdmIRZ_PLUS.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

#include "framework/core/UserInterface.h"
#include "registry/RegistryMessages.h"
#include "registry/RegistryTransport.h"

namespace kv::registry {

namespace {

const char* const TitleError = "Bład...";
// Appended to the apiUrl of the settings by plain joining, so each brings its leading slash and
// has no query yet. PathDzialalnosci and PathZtuku are posted to with a JSON body; the other three
// are read with GET and a query.
const char* const PathDzialalnosci = "/api/dzialalnosci/api/prod/dzialalnosci";
const char* const PathZwierzeta = "/api/indywidualne/zwierze/api/prod/zwierzetaIndywidualne";
const char* const PathZwierze = "/api/indywidualne/zwierze/api/prod/zwierzeIndywidualne";
const char* const PathDokumenty = "/api/dokumenty/dokument/api/prod/listaDokumentow";
const char* const PathZtuku = "/api/indywidualne/dokument/api/prod/ztuku";

// Appends "?key=value" or "&key=value"; empty values are left out unless `always`.
class Query {
  public:
    explicit Query(std::string path) : m_text(std::move(path)) {}
    // The value is percent-encoded but the key goes in as it stands, so keys must be plain URL
    // text. On a fresh path, a = "1", b = "" and c = "2" give "?a=1&c=2"; with `always` set for b
    // it would be "?a=1&b=&c=2".
    Query& add(std::string_view key, const std::string& value, bool always = false) {
        if (value.empty() && !always) return *this;
        // The first parameter written takes the "?", whichever it is, because a skipped empty one
        // returns before m_first is cleared.
        m_text += m_first ? '?' : '&';
        m_first = false;
        m_text.append(key).append("=").append(percentEncode(value));
        return *this;
    }
    // A missing date leaves the parameter out altogether; `always` is passed because that decision
    // has already been made here.
    Query& addDate(std::string_view key, TDateTime date) {
        if (!isNoDate(date)) add(key, formatDate(date), true);
        return *this;
    }
    const std::string& text() const { return m_text; }

  private:
    std::string m_text;
    bool m_first = true;
};

// Shared by the calls at their turn and by the worker, so both send the same headers and policy.
// The bearer token is not in it yet: authorized() receives it separately, while the worker adds
// the header itself.
HttpRequest jsonPost(const TdmIRZ_PLUS& dm, const std::string& url, const std::string& json,
                     bool repeatAfterSent) {
    HttpRequest r;
    r.method = HttpRequest::Method::Post;
    r.url = url;
    // The bare "Expect:" keeps curl from announcing a larger body with "Expect: 100-continue" and
    // waiting for the server's go-ahead before sending it.
    r.headers = {"Accept: application/json", "Content-Type: application/json", "Expect:"};
    WriteUTF8(r.body, json);
    r.policy = dm.settings().post;
    r.repeatAfterSent = repeatAfterSent;
    return r;
}

// Unlike IRZPLUS_API_Get, which returns an error status as marked text, this throws for 400 and
// above, with the status and the body in the exception. A caller that gets a return value
// therefore has no error answer in its hands.
std::string postJson(TdmIRZ_PLUS& dm, const std::string& token, const std::string& url,
                     const std::string& json, bool repeatAfterSent) {
    HttpResponse answer = dm.transport().authorized(jsonPost(dm, url, json, repeatAfterSent), token);
    if (answer.status >= 400) {
        throw RegistryError(registryStatusMessage(hostOf(url), answer.status, answer.reason, answer.body),
                            answer.status, answer.body);
    }
    return answer.body;
}

// Set on the thread that asks ahead: its reconnections are told to nobody, as the face still
// shows the producer before.
thread_local bool t_askingAhead = false;

}  // namespace

// The fetch-ahead for one producer: inputs set before the thread starts, results the worker leaves
// behind, and the flags that tell when they may be read. The token travels through the promise;
// herds and list are handed over under `mutex`, with herdsDone and listDone saying that the worker
// is finished with them, successfully or not.
struct TdmIRZ_PLUS::Ahead {
    std::string login, password, producer;
    // Polled by this object's own transport. The module's cancel flag is a different one and is
    // passed on to it by whoever waits for a result.
    std::atomic<bool> cancel{false};
    std::unique_ptr<RegistryTransport> transport;
    std::promise<HttpResponse> tokenPromise;
    // Initialised from tokenPromise, so it has to stay declared after it.
    std::future<HttpResponse> token = tokenPromise.get_future();
    std::mutex mutex;
    std::condition_variable changed;
    bool herdsAsked = false;  // the herd list may go
    bool herdsDone = false;   // ... and whatever came of it is below
    std::optional<HttpResponse> herds;
    // What the herd list was asked with. takeHerdsAhead compares all three with its own question;
    // herdsToken is filled only on success and later also guards the list.
    std::string herdsToken, herdsUrl, herdsBody;
    FirstListUrl firstList;
    bool listDone = false;
    std::optional<PackedAnswer> list;
    std::string listUrl;
    std::thread worker;

    // Body of the worker thread. It asks for the token at once, waits until the herd list is
    // wanted, then asks for that and for the list that firstList derives from it. The mutex is
    // released during the exchanges, so that waiting callers can keep polling the flags and their
    // cancel flag.
    void run(const TdmIRZ_PLUS& dm) {
        t_askingAhead = true;
        std::optional<std::string> received;
        try {
            HttpResponse answer = transport->performDirect(transport->tokenRequest(login, password));
            // The token has to be read out before the next step moves the whole answer into the
            // promise.
            if (answer.status >= 200 && answer.status < 300)
                received = RegistryTransport::parseTokenAnswer(answer.body);
            tokenPromise.set_value(std::move(answer));
        } catch (...) {
            // Stored instead of lost: token.get() throws it again on the thread that signs in,
            // where it is handled like a failure of that thread's own request.
            tokenPromise.set_exception(std::current_exception());
        }
        std::unique_lock<std::mutex> lock(mutex);
        if (received) {
            // Cancel is part of the condition because the destructor may run without the herds
            // ever being asked for; the join there would otherwise never return.
            changed.wait(lock, [this] { return herdsAsked || cancel; });
            if (!cancel) {
                lock.unlock();
                std::optional<HttpResponse> answer;
                try {
                    herdsUrl = dm.apiUrl(PathDzialalnosci);
                    herdsBody = IRZPLUS_Body_SiedzibyStad(producer, "", "", "");
                    HttpRequest r = jsonPost(dm, herdsUrl, herdsBody, true);
                    // performDirect does not renew a token, so a 401 here merely leaves `herds`
                    // empty, and the call at its turn goes through authorized(), which can renew
                    // it.
                    r.headers.push_back(BearerHeader(*received));
                    answer = transport->performDirect(r);
                } catch (...) {
                    // Asked again at its turn, where a failure is told.
                }
                const bool ok = answer && answer->status >= 200 && answer->status < 300;
                std::string url;
                // Worked out before the lock is taken and before the answer is moved into `herds`,
                // as it reads the body. An empty URL means there is no list to fetch ahead.
                if (ok && firstList) url = firstList(answer->body);
                lock.lock();
                if (ok) {
                    herds = std::move(answer);
                    herdsToken = *received;
                }
                // Set for a failed answer too, and before the list is requested: whoever waits for
                // the herds can go on while the list is still loading.
                herdsDone = true;
                changed.notify_all();
                lock.unlock();
                // askList locks the same mutex to store its result, so it has to be called with
                // the lock released.
                if (!url.empty()) askList(url, *received);
                lock.lock();
            }
        }
        // Reached on each way through, also after a refused sign-in or a cancel. A caller waiting
        // for either flag would otherwise wait for good: with a 401 to the token request, for
        // example, `received` is empty and both become true here with nothing stored.
        herdsDone = listDone = true;
        changed.notify_all();
    }

    // Leaves `list` empty on an exception or a status outside 200 to 299; listUrl is recorded
    // either way. It does not set listDone, which run() does after it returns.
    void askList(const std::string& url, const std::string& bearer) {
        std::optional<PackedAnswer> answer;
        try {
            HttpRequest r;
            r.url = url;
            r.headers = {"Accept: application/json", BearerHeader(bearer)};
            r.policy = transport->settings().get;
            // Held packed as the pipeline holds the lists it asks for itself.
            r.keepPacked = true;
            HttpResponse response = transport->performDirect(r);
            // A success may also come with nothing in `packed`; the plain body is then wrapped, so
            // that takers deal with one type.
            if (response.status >= 200 && response.status < 300)
                answer = response.packed.empty() ? PackedAnswer(std::move(response.body))
                                                 : std::move(response.packed);
        } catch (...) {
            // Asked again at its turn.
        }
        const std::lock_guard<std::mutex> lock(mutex);
        list = std::move(answer);
        listUrl = url;
    }

    // Cancels and then waits for the worker, which uses the members of this object until its last
    // step. Destruction can therefore block until the running exchange notices the flag.
    ~Ahead() {
        {
            // Changing the flag under the mutex closes the gap between the worker testing its
            // condition and going to sleep; a notification falling into that gap would be missed.
            const std::lock_guard<std::mutex> lock(mutex);
            cancel = true;
        }
        changed.notify_all();
        if (worker.joinable()) worker.join();
    }
};

TdmIRZ_PLUS::TdmIRZ_PLUS() : TdmIRZ_PLUS(RegistrySettings::fromProgramIni()) {}

TdmIRZ_PLUS::TdmIRZ_PLUS(RegistrySettings settings) : m_settings(std::move(settings)) {}

// Defaulted in this file because Ahead is complete only here. Destroying m_ahead cancels and joins
// its worker.
TdmIRZ_PLUS::~TdmIRZ_PLUS() = default;

// Starts the fetch for one producer, replacing an earlier one. Being offline or failing to make
// the transport is not reported: m_ahead stays empty, the take functions return nothing, and the
// ordinary calls do the work and tell the error.
void TdmIRZ_PLUS::askAhead(const std::string& login, const std::string& password, const std::string& producer,
                           FirstListUrl firstList, std::shared_ptr<RegistryConnections> connections) {
    dropAhead();
    if (!connected()) return;
    auto ahead = std::make_unique<Ahead>();
    ahead->login = login;
    ahead->password = password;
    ahead->producer = producer;
    ahead->firstList = std::move(firstList);
    try {
        ahead->transport = std::make_unique<RegistryTransport>(*this, std::move(connections));
    } catch (const RegistryError&) {
        return;  // the call at its turn tells it
    }
    // Its own flag rather than the module's, so that dropping the fetch stops the worker without
    // cancelling the calls of the module.
    ahead->transport->setCancelFlag(&ahead->cancel);
    // The raw pointer stays good when the unique_ptr is moved into m_ahead, as the object itself
    // does not move. The worker also reads this module, which therefore has to outlive it.
    ahead->worker = std::thread([a = ahead.get(), this] { a->run(*this); });
    m_ahead = std::move(ahead);
}

// Lets the worker go on from the token to the herd list. Calling it again does no harm, and a call
// made before the token has arrived is kept in the flag.
void TdmIRZ_PLUS::askHerdsAhead() {
    if (!m_ahead) return;
    {
        const std::lock_guard<std::mutex> lock(m_ahead->mutex);
        m_ahead->herdsAsked = true;
    }
    m_ahead->changed.notify_all();
}

// Blocks until the worker has ended. Must not be called with the mutex of m_ahead held, since the
// destructor locks it.
void TdmIRZ_PLUS::dropAhead() {
    m_ahead.reset();
}

namespace {

// Waits for `ready` through the module's call runner, so that a window stays painted; the
// module's cancel flag cancels `ahead` and so ends the wait.
template <typename Ready>
void waitAhead(TdmIRZ_PLUS& dm, std::atomic<bool>* cancelFlag, std::atomic<bool>& ahead, Ready ready) {
    // `ready` is expected to block briefly itself (10 ms in both uses), which paces the loop. A
    // cancel does not leave the loop: it sets the worker's flag, and the wait ends once the worker
    // has given up and reported its result.
    dm.transport().runThroughRunner([&] {
        while (!ready())
            if (cancelFlag && cancelFlag->load()) ahead = true;
    });
}

}  // namespace

// True when `answer` holds the worker's answer, whatever its status. A failure or cancel of the
// worker is thrown from here instead.
bool TdmIRZ_PLUS::takeTokenAhead(const std::string& login, const std::string& password,
                                 HttpResponse& answer) {
    // A second sign-in of the producer asks for itself.
    if (!m_ahead || !m_ahead->token.valid()) return false;
    // A fetch made with another login or password is useless in its later steps too, so the whole
    // of it goes, not just the token.
    if (m_ahead->login != login || m_ahead->password != password) {
        dropAhead();
        return false;
    }
    Ahead& a = *m_ahead;
    waitAhead(*this, m_cancel, a.cancel,
              [&a] { return a.token.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready; });
    // get() empties the future, so valid() is false from now on and a repeated sign-in makes its
    // own request. The fetch itself stays for the herds and the list.
    answer = a.token.get();
    return true;
}

std::optional<std::string> TdmIRZ_PLUS::takeHerdsAhead(const std::string& url, const std::string& body,
                                                       const std::string& token) {
    if (!m_ahead) return std::nullopt;
    // Has to precede the wait: the worker does not start on the herds before it is asked, and
    // herdsDone would not come.
    askHerdsAhead();
    Ahead& a = *m_ahead;
    waitAhead(*this, m_cancel, a.cancel, [&a] {
        std::unique_lock<std::mutex> lock(a.mutex);
        return a.changed.wait_for(lock, std::chrono::milliseconds(10), [&a] { return a.herdsDone; });
    });
    const std::lock_guard<std::mutex> lock(a.mutex);
    std::optional<std::string> herds;
    // The body is compared as text. The worker asks with the producer number alone, so a query
    // that also names, say, a typDzialalnosci has a longer body, does not match and goes to the
    // registry.
    if (a.herds && a.herdsUrl == url && a.herdsBody == body && a.herdsToken == token)
        herds = std::move(a.herds->body);
    // Handed out at most once, matched or not; the next query for the same herds gets fresh data.
    // herdsToken stays, as takeListAhead still needs it.
    a.herds.reset();
    return herds;
}

// Belongs after takeHerdsAhead, which waits until the herds are settled. Before that herdsToken is
// still empty, and a call with a real token returns at once without the list.
std::optional<PackedAnswer> TdmIRZ_PLUS::takeListAhead(const std::string& url, const std::string& token) {
    if (!m_ahead) return std::nullopt;
    Ahead& a = *m_ahead;
    std::optional<PackedAnswer> list;
    {
        std::unique_lock<std::mutex> lock(a.mutex);
        // A token renewed since the herds were fetched differs from the worker's, and the list is
        // then not used.
        if (a.herdsToken != token) return std::nullopt;
        // Waits on the calling thread itself, not through the call runner. wait_for gives the
        // mutex up while it sleeps, so the worker can store the list; every 10 ms the module's
        // cancel flag is passed on.
        while (!a.changed.wait_for(lock, std::chrono::milliseconds(10), [&a] { return a.listDone; }))
            if (m_cancel && m_cancel->load()) a.cancel = true;
        if (a.list && a.listUrl == url) list = std::move(a.list);
    }
    // The list is the last thing the worker fetches, so the fetch ends here. It stands outside the
    // block above because the destructor locks the mutex that block holds, and then destroys it.
    dropAhead();
    return list;
}

void TdmIRZ_PLUS::setLastDetailsNotice(std::function<void()> notice) {
    m_lastDetailsNotice = std::move(notice);
}

void TdmIRZ_PLUS::lastDetailsAsked() const {
    if (m_lastDetailsNotice) m_lastDetailsNotice();
}

// References obtained from transport() end here, and so do the credentials and the token lifetime
// the old transport remembered; token renewal needs a new sign-in afterwards.
void TdmIRZ_PLUS::setSettings(RegistrySettings settings) {
    const std::lock_guard<std::mutex> lock(m_transportMutex);
    m_settings = std::move(settings);
    // The next call makes a transport for these settings.
    m_transport.reset();
}

void TdmIRZ_PLUS::setConnections(std::shared_ptr<RegistryConnections> connections) {
    const std::lock_guard<std::mutex> lock(m_transportMutex);
    m_connections = std::move(connections);
    m_transport.reset();
}

void TdmIRZ_PLUS::setCallRunner(CallRunner runner) {
    const std::lock_guard<std::mutex> lock(m_transportMutex);
    // Kept as a copy as well as handed on, so that a transport made later gets the same runner.
    m_runner = runner;
    if (m_transport) m_transport->setCallRunner(std::move(runner));
}

// Only the pointer is kept, so the flag has to live as long as it is set here. A transport that
// already exists is switched over at once; a running fetch-ahead keeps its own flag.
void TdmIRZ_PLUS::setCancelFlag(std::atomic<bool>* flag) {
    const std::lock_guard<std::mutex> lock(m_transportMutex);
    m_cancel = flag;
    if (m_transport) m_transport->setCancelFlag(flag);
}

void TdmIRZ_PLUS::setRetryNotice(RetryNotice notice) {
    m_retryNotice = std::move(notice);
}

// `n` is shown as it is given: 2 yields "Ponawianie połączenia z rejestrem (2)…". On the worker
// thread t_askingAhead is true and nothing is said.
void TdmIRZ_PLUS::retryNotice(int n, bool unavailable) const {
    if (!m_retryNotice || t_askingAhead) return;
    const std::string count = "(" + std::to_string(n) + ")…";
    m_retryNotice(unavailable ? "Rejestr IRZplus chwilowo niedostępny — ponawianie " + count
                              : "Ponawianie połączenia z rejestrem " + count);
}

void TdmIRZ_PLUS::setConnectivityCheck(std::function<bool()> check) {
    m_connectivity = std::move(check);
}

bool TdmIRZ_PLUS::connected() const {
    // A check that was set replaces the built-in one entirely; the two are not combined.
    return m_connectivity ? m_connectivity() : JestPolaczenieZInternetem(m_settings);
}

std::string TdmIRZ_PLUS::apiUrl(std::string_view pathAndQuery) const {
    return m_settings.apiUrl + std::string(pathAndQuery);
}

// The reference holds until setSettings or setConnections drops the transport, so fetch it anew
// for each call rather than storing it.
RegistryTransport& TdmIRZ_PLUS::transport() {
    // Made by the first call, not with the module: the windows start without the HTTP library.
    const std::lock_guard<std::mutex> lock(m_transportMutex);
    if (!m_transport) {
        // Fully set up before it is stored: if the constructor throws, m_transport stays empty and
        // the next call tries again.
        auto made = std::make_unique<RegistryTransport>(*this, m_connections);
        made->setCallRunner(m_runner);
        made->setCancelFlag(m_cancel);
        m_transport = std::move(made);
    }
    return *m_transport;
}

// Null is a usable result: a transport given no connections makes its own, and a failure there is
// raised by the call that needs it.
std::shared_ptr<RegistryConnections> makeRunConnections() {
    try {
        return std::make_shared<RegistryConnections>();
    } catch (const RegistryError&) {
        return nullptr;
    }
}

// Shows each failure to the user and returns false, with `token` left untouched; only a cancel
// passes through as an exception. An answer fetched ahead goes through the same checks as a fresh
// one.
bool IRZPLUS_API_Get_Token(TdmIRZ_PLUS& dm, UserInterface& ui, const std::string& login,
                           const std::string& password, std::string& token) {
    if (!dm.connected()) {
        ui.message(TitleError, "Program nie ma dostępu do internetu", MessageIcon::Error);
        return false;
    }
    RegistryTransport& transport = dm.transport();
    // Restarts the count of failed password requests before this sign-in sends any, so that
    // failures of an earlier one do not use up its tries.
    transport.startSignIn();
    HttpResponse answer;
    try {
        if (!dm.takeTokenAhead(login, password, answer))
            answer = transport.perform(transport.tokenRequest(login, password));
    } catch (const RegistryCancelled&) {
        // The user's own "Przerwij" is no failed sign-in: the caller ends its command.
        throw;
    } catch (const RegistryError& e) {
        ui.message(TitleError, std::string("Autoryzacja zakończona z błędem: ") + e.what(),
                   MessageIcon::Error);
        return false;
    }
    // Tested ahead of the general status check to give wrong credentials a message of their own.
    if (answer.status == 401) {
        ui.message(TitleError, "Brak autoryzacji (Być może niepoprawny login/hasło)", MessageIcon::Error);
        return false;
    }
    if (answer.status < 200 || answer.status >= 300) {
        ui.message(TitleError,
                   "Autoryzacja zakończona z błędem: " +
                       registryStatusMessage(hostOf(dm.settings().identityUrl), answer.status, answer.reason),
                   MessageIcon::Error);
        return false;
    }
    // accessTokenOf rather than parseTokenAnswer, which returns nothing both for a missing token
    // and for a malformed one; here the two get different messages.
    auto received = RegistryTransport::accessTokenOf(answer.body);
    if (received && !ValidBearerToken(*received)) {
        // Such a token would end up in the headers of every later request.
        ui.message(TitleError,
                   "Autoryzacja zakończona z błędem: serwer przesłał token dostępu o niedozwolonej postaci "
                   "(dozwolone są litery, cyfry, znaki - . _ ~ + / i końcowe =, najwyżej " +
                       std::to_string(MaxBearerTokenLength) + " znaków)",
                   MessageIcon::Error);
        return false;
    }
    if (!received) {
        ui.message(
            TitleError,
            "Autoryzacja zakończona z błędem: serwer nie przesłał tokenu dostępu (odpowiedź nie zawiera "
            "pola \"access_token\")",
            MessageIcon::Error);
        return false;
    }
    token = *received;
    // Done on the module's transport even when the worker's transport fetched the token, because
    // later calls go through this one and it needs the credentials to renew.
    transport.rememberCredentials(login, password);
    transport.rememberTokenLifetime(token, answer.body);
    return true;
}

// An error status does not throw: the result is then the body behind the mark "\tERR\t", so
// callers have to look for that prefix before parsing. Getting no answer at all does throw, and
// `result` is empty then.
void IRZPLUS_API_Get(TdmIRZ_PLUS& dm, const std::string& token, const std::string& url, std::string& result) {
    result.clear();
    HttpRequest r;
    r.url = url;
    r.headers = {"Accept: application/json"};
    r.policy = dm.settings().get;
    HttpResponse answer = dm.transport().authorized(std::move(r), token);
    if (answer.status >= 400)
        result = "\tERR\t" + answer.body;
    else
        result = std::move(answer.body);
}

std::string IRZPLUS_API_Post(TdmIRZ_PLUS& dm, const std::string& token, const std::string& url,
                             const std::string& json) {
    return postJson(dm, token, url, json, true);
}

// The text is also the key by which takeHerdsAhead recognises its question, so both sides have to
// build it here. ordered_json writes the fields in the order they are added, which makes equal
// arguments give equal text.
std::string IRZPLUS_Body_SiedzibyStad(const std::string& numerProducenta,
                                      const std::string& numerDzialalnosci,
                                      const std::string& typDzialalnosci,
                                      const std::string& stanDzialalnosci) {
    nlohmann::ordered_json body;
    body["numerProducenta"] = numerProducenta;
    if (!numerDzialalnosci.empty()) body["numerDzialalnosci"] = numerDzialalnosci;
    if (!typDzialalnosci.empty()) body["typDzialalnosci"] = typDzialalnosci;
    if (!stanDzialalnosci.empty()) body["stanDzialalnosci"] = stanDzialalnosci;
    return body.dump();
}

void IRZPLUS_API_Get_SiedzibyStad(TdmIRZ_PLUS& dm, const std::string& token,
                                  const std::string& numerProducenta, const std::string& numerDzialalnosci,
                                  const std::string& typDzialalnosci, const std::string& stanDzialalnosci,
                                  std::string& result) {
    result.clear();
    const std::string url = dm.apiUrl(PathDzialalnosci);
    const std::string body =
        IRZPLUS_Body_SiedzibyStad(numerProducenta, numerDzialalnosci, typDzialalnosci, stanDzialalnosci);
    if (auto ahead = dm.takeHerdsAhead(url, body, token)) {
        result = std::move(*ahead);
        return;
    }
    // A query: repeating it after a lost answer changes nothing at the registry.
    result = postJson(dm, token, url, body, true);
}

// Producer and gatunek are written even when empty, the rest only when given: producer "1" alone
// ends in "?numerProducenta=1&gatunek=". The result has no host; apiUrl() puts that in front.
std::string IRZPLUS_Path_ZZI_Get_Infos(const std::string& numerProducenta,
                                       const std::string& numerDzialalnosci,
                                       const std::string& numerIdentyfikacyjnyRejestrowanegoZwierzecia,
                                       const std::string& gatunek, const std::string& plec,
                                       const std::string& kodRasy, const std::string& typUzytkowy,
                                       TDateTime stanDanych) {
    Query q(PathZwierzeta);
    q.add("numerProducenta", numerProducenta, true)
        .add("gatunek", gatunek, true)
        .add("numerDzialalnosci", numerDzialalnosci)
        .add("numerIdentyfikacyjnyRejestrowanegoZwierzecia", numerIdentyfikacyjnyRejestrowanegoZwierzecia)
        .add("plec", plec)
        .add("kodRasy", kodRasy)
        .add("typUzytkowy", typUzytkowy)
        .addDate("stanDanych", stanDanych);
    return q.text();
}

void IRZPLUS_API_ZZI_Get_Infos(TdmIRZ_PLUS& dm, const std::string& token, const std::string& numerProducenta,
                               const std::string& numerDzialalnosci,
                               const std::string& numerIdentyfikacyjnyRejestrowanegoZwierzecia,
                               const std::string& gatunek, const std::string& plec,
                               const std::string& kodRasy, const std::string& typUzytkowy,
                               TDateTime stanDanych, std::string& result) {
    IRZPLUS_API_Get(dm, token,
                    dm.apiUrl(IRZPLUS_Path_ZZI_Get_Infos(numerProducenta, numerDzialalnosci,
                                                         numerIdentyfikacyjnyRejestrowanegoZwierzecia,
                                                         gatunek, plec, kodRasy, typUzytkowy, stanDanych)),
                    result);
}

// Both parameters are written even when empty, so the query has the same shape for every call.
std::string IRZPLUS_Path_ZZI_Get_Info(const std::string& numerProducenta,
                                      const std::string& numerIdentyfikacyjnyZwierzecia) {
    Query q(PathZwierze);
    q.add("numerProducenta", numerProducenta, true)
        .add("numerIdentyfikacyjnyZwierzecia", numerIdentyfikacyjnyZwierzecia, true);
    return q.text();
}

void IRZPLUS_API_ZZI_Get_Info(TdmIRZ_PLUS& dm, const std::string& token, const std::string& numerProducenta,
                              const std::string& numerIdentyfikacyjnyZwierzecia, std::string& result) {
    IRZPLUS_API_Get(dm, token,
                    dm.apiUrl(IRZPLUS_Path_ZZI_Get_Info(numerProducenta, numerIdentyfikacyjnyZwierzecia)),
                    result);
}

// Builds a document with exactly one position. The optional fields are left out when empty rather
// than sent as empty text, and the fields that hold a code are wrapped as {"kod": value}.
std::string IRZPLUS_Body_ZZI_Set_ZTUKU(const std::string& numerProducenta,
                                       const std::string& komorkaOrganizacyjna,
                                       const std::string& numerDzialalnosci, const std::string& gatunek,
                                       const std::string& numerIdentyfikacyjnyZwierzecia,
                                       const std::string& typUzytkowy, const std::string& kierunekUzytkowy,
                                       TDateTime dataOkreslenia) {
    using nlohmann::ordered_json;
    auto kod = [](const std::string& value) {
        ordered_json o;
        o["kod"] = value;
        return o;
    };
    ordered_json root;
    root["numerProducenta"] = numerProducenta;
    if (!komorkaOrganizacyjna.empty()) root["komorkaOrganizacyjna"] = komorkaOrganizacyjna;
    ordered_json pozycja;
    pozycja["lp"] = "1";
    pozycja["numerIdentyfikacyjnyZwierzecia"] = numerIdentyfikacyjnyZwierzecia;
    const bool typ = !typUzytkowy.empty();
    const bool kierunek = !kierunekUzytkowy.empty();
    if (typ) pozycja["typUzytkowy"] = kod(typUzytkowy);
    if (kierunek) pozycja["kierunekUzytkowy"] = kod(kierunekUzytkowy);
    // Follows from which of the two fields are filled: both give "ZTK", typUzytkowy alone "ZTU",
    // kierunekUzytkowy alone "ZKU". It has to agree with the fields written just above.
    pozycja["celZmiany"] = kod(typ && kierunek ? "ZTK" : typ ? "ZTU" : "ZKU");
    ordered_json zgloszenie;
    zgloszenie["numerDzialalnosci"] = numerDzialalnosci;
    zgloszenie["gatunek"] = kod(gatunek);
    zgloszenie["dataOkresleniaTypuIKierunkuUzytkowania"] = formatDate(dataOkreslenia);
    // The registry body carries a list here, so the single position is put into an array
    // explicitly.
    zgloszenie["pozycje"] = ordered_json::array({pozycja});
    root["zgloszenie"] = std::move(zgloszenie);
    return root.dump();
}

void IRZPLUS_API_ZZI_Set_ZTUKU(TdmIRZ_PLUS& dm, const std::string& token, const std::string& numerProducenta,
                               const std::string& komorkaOrganizacyjna, const std::string& numerDzialalnosci,
                               const std::string& gatunek, const std::string& numerIdentyfikacyjnyZwierzecia,
                               const std::string& typUzytkowy, const std::string& kierunekUzytkowy,
                               TDateTime dataOkreslenia, std::string& result) {
    result.clear();
    std::string body = IRZPLUS_Body_ZZI_Set_ZTUKU(numerProducenta, komorkaOrganizacyjna, numerDzialalnosci,
                                                  gatunek, numerIdentyfikacyjnyZwierzecia, typUzytkowy,
                                                  kierunekUzytkowy, dataOkreslenia);
    // A document that went out whole may have been accepted; it is never sent twice on its own.
    result = postJson(dm, token, dm.apiUrl(PathZtuku), body, false);
}

// Each date limit is independent: with only dataPrzyjeciaOd given, the query has a start and no
// end, and with neither it has no date parameters.
std::string IRZPLUS_Path_Get_Dokumenty(const std::string& numerProducenta, const std::string& numerDokumentu,
                                       TDateTime dataPrzyjeciaOd, TDateTime dataPrzyjeciaDo) {
    Query q(PathDokumenty);
    q.add("numerProducenta", numerProducenta, true)
        .add("numerDokumentu", numerDokumentu)
        .addDate("dataPrzyjeciaOd", dataPrzyjeciaOd)
        .addDate("dataPrzyjeciaDo", dataPrzyjeciaDo);
    return q.text();
}

void IRZPLUS_API_Get_Dokumenty(TdmIRZ_PLUS& dm, const std::string& token, const std::string& numerProducenta,
                               const std::string& numerDokumentu, TDateTime dataPrzyjeciaOd,
                               TDateTime dataPrzyjeciaDo, std::string& result) {
    IRZPLUS_API_Get(dm, token,
                    dm.apiUrl(IRZPLUS_Path_Get_Dokumenty(numerProducenta, numerDokumentu, dataPrzyjeciaOd,
                                                         dataPrzyjeciaDo)),
                    result);
}

}  // namespace kv::registry
