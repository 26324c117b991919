// irzplus-standin: a local HTTPS server that answers the six registry calls from a JSON data
// file, checks the password grant and the bearer token like the registry, and injects faults.
// See README.md for the options and the data format.

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <shared_mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

// These paths are compared literally in several places: route registers the handlers, dispatch
// picks one again for a fault, m_knownPaths decides what the error handler logs, and PathToken
// tells logRequest which bodies to mask. A new call has to be added to route, dispatch and
// m_knownPaths together; without its branch in dispatch, a fault that needs the normal answer
// would get an untouched response.
const char* const PathToken = "/auth/realms/ewniosekplus/protocol/openid-connect/token";
const char* const PathDzialalnosci = "/api/dzialalnosci/api/prod/dzialalnosci";
const char* const PathZwierzeta = "/api/indywidualne/zwierze/api/prod/zwierzetaIndywidualne";
const char* const PathZwierze = "/api/indywidualne/zwierze/api/prod/zwierzeIndywidualne";
const char* const PathDokumenty = "/api/dokumenty/dokument/api/prod/listaDokumentow";
const char* const PathZtuku = "/api/indywidualne/dokument/api/prod/ztuku";

// Goes out with status 400 when a required parameter is absent, as does MsgFormat when a date does
// not pass isDate.
const char* const MsgMissing = "Nie podano obowiązkowych parametrów";
const char* const MsgFormat = "Wprowadzono parametry w błędnym formacie";

// Settings from the command line, filled by parseOptions and copied into Standin. An empty log
// path means that no request log is written; cert and key may stay empty only with plain set.
struct Options {
    std::string data, cert, key, log;
    // Zero asks main to let the system pick a free port, which is then printed on the "listening
    // on" line.
    int port = 0;
    bool plain = false;
    // In seconds, and also sent to the client as expires_in. Zero hands out tokens that are
    // already expired at the next call.
    int tokenLifetime = 300;
    // Added to each of the six calls before the fault check and before the data lock is taken, so
    // a slow answer does not hold up the others.
    int latencyMs = 0;
};

// Ends the process with status 2, while start-up failures in main return 1. Being noreturn, it
// lets the lambdas of parseOptions finish without a return value on their error paths.
[[noreturn]] void usage(const std::string& problem) {
    std::cerr << "irzplus-standin: " << problem << "\n"
              << "usage: irzplus-standin --data FILE [--port N] --cert FILE --key FILE [--plain-http]\n"
                 "                       [--log FILE] [--token-lifetime S] [--latency-ms N]\n";
    std::exit(2);
}

// Walks the arguments once; a repeated option overwrites the earlier value. The required options
// are checked after the loop, so their order on the command line does not matter.
Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the argument after the current option and moves the loop's own index past it, so
        // the value is not read as an option in the next round.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage("missing value after " + a);
            return argv[++i];
        };
        auto number = [&]() {
            std::string v = value();
            try {
                std::size_t used = 0;
                int n = std::stoi(v, &used);
                // stoi stops at the first character that is no digit: "12x" gives 12 with used =
                // 2, which differs from the length 3 and is refused. Negative numbers are refused
                // here too, and a number too large for int throws by itself, so all three end in
                // the same usage message.
                if (used != v.size() || n < 0) throw std::invalid_argument(v);
                return n;
            } catch (const std::exception&) {
                usage("not a number: " + v);
            }
        };
        if (a == "--data")
            o.data = value();
        else if (a == "--port")
            o.port = number();
        else if (a == "--cert")
            o.cert = value();
        else if (a == "--key")
            o.key = value();
        else if (a == "--plain-http")
            o.plain = true;
        else if (a == "--log")
            o.log = value();
        else if (a == "--token-lifetime")
            o.tokenLifetime = number();
        else if (a == "--latency-ms")
            o.latencyMs = number();
        else
            usage("unknown option " + a);
    }
    if (o.data.empty()) usage("--data is required");
    if (!o.plain && (o.cert.empty() || o.key.empty()))
        usage("--cert and --key are required (or --plain-http)");
    return o;
}

// Decodes %XX byte by byte, so a UTF-8 letter sent as two escapes comes out as its two bytes. An
// incomplete or non-hex escape such as "%4" or "%zz" is copied unchanged. plusIsSpace is set for
// form bodies and for the handlers' queries, but not for fault matching, where a plus stays a
// plus.
std::string percentDecode(std::string_view s, bool plusIsSpace) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // The index check comes first, so the two digits are read only when they exist. isxdigit
        // needs the cast, because a negative char is outside the range it accepts. With both
        // digits checked, stoi below cannot throw.
        if (c == '%' && i + 2 < s.size() && isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// "a=1&b=2" into ordered pairs, decoded.
std::vector<std::pair<std::string, std::string>> parsePairs(std::string_view text, bool plusIsSpace) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    // An empty text gives no pairs. Empty parts are skipped: "a=1&&b" gives ("a","1") and
    // ("b",""), and start then passes the end of the text and stops the loop.
    while (start <= text.size() && !text.empty()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(start, end - start);
        if (!part.empty()) {
            // Name and value are split at the first "=" and before decoding, so "a=b=c" keeps
            // "b=c" as its value and an encoded "&" or "=" inside a value does not split it.
            std::size_t eq = part.find('=');
            if (eq == std::string_view::npos)
                out.emplace_back(percentDecode(part, plusIsSpace), "");
            else
                out.emplace_back(percentDecode(part.substr(0, eq), plusIsSpace),
                                 percentDecode(part.substr(eq + 1), plusIsSpace));
        }
        start = end + 1;
    }
    return out;
}

// Taken from the request target, before any decoding, so the log shows what the client really sent
// and parsePairs can choose how to treat a plus.
std::string rawQuery(const httplib::Request& req) {
    auto q = req.target.find('?');
    return q == std::string::npos ? std::string() : req.target.substr(q + 1);
}

// Accepts the form yyyy-mm-dd with month 1 to 12 and day 1 to 31, whatever the month. The fixed
// width with leading zeros matters beyond the check: presentOn and dokumenty compare dates as
// plain strings, which gives calendar order only in this form.
bool isDate(const std::string& s) {
    // The length has to be tested first, since the characters at 4 and 7 are read right after it.
    // The digit loop in turn keeps stoi from throwing.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!isdigit(static_cast<unsigned char>(s[i]))) return false;
    int m = std::stoi(s.substr(5, 2)), d = std::stoi(s.substr(8, 2));
    return m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

// The local calendar day, used by zwierzeta when the request names none. localtime_r fills the
// caller's own tm, while plain localtime would share one buffer between the worker threads.
std::string today() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// Local time without a zone. Its first ten characters are the day, which is what dateOf cuts out
// when dokumenty filters by submission date.
std::string nowStamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

// Brings scalars to one comparable text: the string "7" and the number 7 both give "7", and null
// gives "". The data file may therefore write numbers and codes either way.
std::string textOf(const json& j) {
    return j.is_string() ? j.get<std::string>() : j.is_null() ? "" : j.dump();
}

// Reads the code out of a member shaped like {"kod": "X"}. A missing member, one that is no
// object, or one without "kod" gives an empty text, so such an entry fails a filter that asks for
// a code instead of raising an error.
std::string kodOf(const json& object, const char* key) {
    if (!object.is_object()) return "";
    auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return "";
    auto k = it->find("kod");
    return k == it->end() ? "" : textOf(*k);
}

// The first ten characters of a date member ("yyyy-mm-dd..."), empty when absent or null.
std::string dateOf(const json& object, const char* key) {
    auto it = object.find(key);
    // A member that is present but no string counts as absent, which presentOn takes as an open
    // end.
    if (it == object.end() || !it->is_string()) return "";
    return it->get<std::string>().substr(0, 10);
}

// One entry of the "faults" list with its running state. The state lives as long as the process
// and is changed only in applyFault, under the exclusive lock.
struct Fault {
    json spec;
    // Counts each matching request that reaches this entry, including those let through because of
    // "after".
    int seen = 0;
    // Set by the first request that passes "after" and "count", so the "forMs" window starts with
    // that request and not with the start of the server.
    std::optional<Clock::time_point> firstDue;  // for "forMs"
};

// Kept in m_tokens under the token text. The expiry uses the steady clock, so a change of the
// system time neither prolongs nor ends a token.
struct TokenInfo {
    std::string login;
    Clock::time_point expires;
};

// Holds the registry's state in memory and answers from it. A request passes through a wrapper
// made in route: it is logged, its Accept-Encoding is trimmed, the latency is waited out,
// applyFault may answer in its place, and then the handler runs under m_mutex. Each handler starts
// with authorize, except token, which issues what authorize checks. Accepted ztuku documents
// change the loaded JSON, so later lists and animal answers show them; nothing is written back to
// the data file.
class Standin {
  public:
    // Throws when the data file cannot be read or parsed or the log cannot be opened, and main
    // turns that into a message and status 1. The index has to be built after the parse, because
    // it stores pointers into m_data. The log is opened for appending, so earlier runs stay in it.
    explicit Standin(Options options) : m_options(std::move(options)) {
        std::ifstream in(m_options.data);
        if (!in) throw std::runtime_error("cannot read " + m_options.data);
        m_data = json::parse(in);
        if (m_data.contains("client_id") && m_data["client_id"].is_string())
            m_clientId = m_data["client_id"].get<std::string>();
        if (m_data.contains("faults") && m_data["faults"].is_array())
            for (auto& f : m_data["faults"]) m_faults.push_back(Fault{f, 0, std::nullopt});
        indexAnimals();
        if (!m_options.log.empty()) {
            m_log.open(m_options.log, std::ios::app);
            if (!m_log) throw std::runtime_error("cannot write " + m_options.log);
        }
    }

    // The library compresses as the request accepts, brotli first and at its highest quality,
    // which no gateway compressing on the fly uses: 0.27 s for one list of 200 animals against
    // 12 ms with gzip. Answers go out as such a gateway sends them, gzip or not at all.
    static void withoutBrotli(const httplib::Request& req) {
        // Works on the request after it was logged, so the log still shows the header as the
        // client sent it.
        auto& headers = const_cast<httplib::Headers&>(req.headers);  // the library's own, not const
        const auto it = headers.find("Accept-Encoding");
        if (it == headers.end() || it->second.find("br") == std::string::npos) return;
        std::string accepted;
        std::stringstream list(it->second);
        for (std::string item; std::getline(list, item, ',');) {
            const auto from = item.find_first_not_of(' ');
            // The comparison covers two characters, so "br;q=1.0" is dropped like "br". For
            // example "gzip, deflate, br" becomes "gzip, deflate", and "br" alone becomes an empty
            // value.
            if (from == std::string::npos || item.compare(from, 2, "br") == 0) continue;
            accepted += (accepted.empty() ? "" : ", ") + item.substr(from);
        }
        it->second = accepted;
    }

    // Registers the handlers on the server. The lambdas keep a plain this pointer, so the Standin
    // has to outlive the server.
    void route(httplib::Server& svr) {
        auto wrap = [this](auto handler) {
            return [this, handler](const httplib::Request& req, httplib::Response& res) {
                // Logging comes before the faults, so a request that is dropped or truncated on
                // purpose still appears in the log.
                logRequest(req);
                withoutBrotli(req);
                if (m_options.latencyMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(m_options.latencyMs));
                // Has to run before the lock is taken: applyFault locks m_mutex itself, and a
                // shared_mutex cannot be locked twice by one thread.
                if (applyFault(req, res)) return;
                std::unique_lock<std::shared_mutex> lock(m_mutex);
                (this->*handler)(req, res);
            };
        };
        // The one-animal answer is most of the traffic and changes nothing: any number of them
        // run at once, each under a shared lock.
        auto wrapReader = [this](auto handler) {
            return [this, handler](const httplib::Request& req, httplib::Response& res) {
                logRequest(req);
                withoutBrotli(req);
                if (m_options.latencyMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(m_options.latencyMs));
                if (applyFault(req, res)) return;
                // A handler registered through this wrapper must not change m_data, and that
                // includes operator[] on a non-const json object, which inserts a missing key.
                // That is why zwierze uses producerFor and not producerOf.
                std::shared_lock<std::shared_mutex> lock(m_mutex);
                (this->*handler)(req, res);
            };
        };
        svr.Post(PathToken, wrap(&Standin::token));
        svr.Post(PathDzialalnosci, wrap(&Standin::dzialalnosci));
        svr.Get(PathZwierzeta, wrap(&Standin::zwierzeta));
        svr.Get(PathZwierze, wrapReader(&Standin::zwierze));
        svr.Get(PathDokumenty, wrap(&Standin::dokumenty));
        svr.Post(PathZtuku, wrap(&Standin::ztuku));
        // Unknown paths are logged and answered 404 with an empty body.
        svr.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
            // A known path was logged by its wrapper already, so a fault that answers 404 there
            // would otherwise be logged twice.
            if (res.status == 404 && !m_knownPaths.count(req.path)) logRequest(req);
        });
    }

    // Called by the signal thread just before _exit, which runs no destructors and would leave
    // buffered lines unwritten.
    void flushLog() {
        std::lock_guard<std::mutex> lock(m_logMutex);
        if (m_log.is_open()) m_log.flush();
    }

  private:
    // ---- logging ----

    void logRequest(const httplib::Request& req) {
        // The stream is opened only in the constructor, so this test needs no lock. The line is
        // then built without one as well, and m_logMutex covers just the writing, which keeps
        // lines of parallel requests from mixing.
        if (!m_log.is_open()) return;
        json line;
        line["method"] = req.method;
        line["path"] = req.path;
        line["query"] = rawQuery(req);
        // Which connection carried it: tests tell kept-alive connections apart by it.
        line["remotePort"] = req.remote_port;
        json headers = json::object();
        for (auto& [name, value] : req.headers) {
            // These four are no headers of the client; the library adds them to the header list
            // itself.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
                name == "LOCAL_PORT")
                continue;
            std::string v = value;
            // The header name is compared without regard to case, as HTTP requires. The scheme
            // stays visible, so the log still tells a request with a bearer token from one
            // without.
            if (strcasecmp(name.c_str(), "Authorization") == 0 && v.rfind("Bearer ", 0) == 0)
                v = "Bearer ***";
            headers[name] = v;
        }
        line["headers"] = headers;
        std::string body = req.body;
        if (req.path == PathToken) body = maskPassword(body);
        line["body"] = body;
        std::lock_guard<std::mutex> lock(m_logMutex);
        // One request becomes one line. The replace handler matters because a body may hold bytes
        // that are not UTF-8, for which dump would throw by default.
        m_log << line.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
        m_log.flush();
    }

    // Replaces the value of the password field and copies everything else, separators included:
    // "username=a&password=b&x=1" becomes "username=a&password=***&x=1". It works on the undecoded
    // form, so the rest of the log line stays exactly as sent.
    static std::string maskPassword(const std::string& form) {
        std::string out;
        std::size_t start = 0;
        for (;;) {
            std::size_t end = form.find('&', start);
            std::string part = form.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (part.rfind("password=", 0) == 0) part = "password=***";
            out += part;
            if (end == std::string::npos) break;
            out += '&';
            start = end + 1;
        }
        return out;
    }

    // ---- faults ----

    bool faultMatches(const json& f, const httplib::Request& req) {
        if (f.contains("method") && textOf(f["method"]) != req.method) return false;
        if (f.contains("path") && textOf(f["path"]) != req.path) return false;
        if (f.contains("query") && f["query"].is_object()) {
            auto pairs = parsePairs(rawQuery(req), false);
            for (auto& [k, v] : f["query"].items()) {
                bool found = false;
                for (auto& p : pairs)
                    if (p.first == k && p.second == textOf(v)) found = true;
                if (!found) return false;
            }
        }
        if (f.contains("bodyContains") && req.body.find(textOf(f["bodyContains"])) == std::string::npos)
            return false;
        return true;
    }

    // Drops the connection the request came on: shuts the socket down under the server.
    static void dropConnection(const httplib::Request& req) {
        // The socket is looked up among the process's own descriptors by its pair of ports, taken
        // from the request.
        DIR* dir = opendir("/proc/self/fd");
        if (!dir) return;
        while (dirent* e = readdir(dir)) {
            int fd = std::atoi(e->d_name);
            // Skips the standard streams, and with them "." and "..", for which atoi gives 0.
            // Descriptors that are no sockets, or listening ones without a peer, fall out at the
            // two calls below.
            if (fd <= 2) continue;
            sockaddr_storage local{}, peer{};
            socklen_t ll = sizeof local, pl = sizeof peer;
            if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
            if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
            auto port = [](const sockaddr_storage& a) {
                if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
                if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
                // The cast gives all three returns the same type, without which the lambda's
                // return type could not be deduced.
                return static_cast<uint16_t>(0);
            };
            // The connection is shut down but not closed, since the descriptor still belongs to
            // the library. Closing it here would free its number for another connection while the
            // library goes on using it.
            if (port(peer) == req.remote_port && port(local) == req.local_port) {
                ::shutdown(fd, SHUT_RDWR);
                break;
            }
        }
        closedir(dir);
    }

    // Picks at most one fault for the request and carries it out. True means that res is final and
    // the wrapper must not call the handler; false means that the normal answer follows, which is
    // also the case after "delay" and "expire". The caller must not hold m_mutex.
    bool applyFault(const httplib::Request& req, httplib::Response& res) {
        if (m_faults.empty()) return false;  // the list is fixed when the data is read
        json f;
        {
            // Counting changes the entries, so even a request for the one-animal answer takes the
            // exclusive lock here. The lock ends with this block, so the waits below hold nobody
            // up and the later branches can lock again.
            std::unique_lock<std::shared_mutex> lock(m_mutex);
            bool chosen = false;
            for (auto& fault : m_faults) {
                if (!faultMatches(fault.spec, req)) continue;
                // Entries are tried in file order and the first one due wins. The entries after it
                // are not counted for this request, while those before it that matched but were
                // not due are.
                int n = ++fault.seen;
                int after = fault.spec.value("after", 0);
                int count = fault.spec.value("count", 0);
                // With "after" 2 and "count" 3 the fault fires on matching requests 3, 4 and 5:
                // request 2 fails n <= after, and request 6 gives 6 - 2 = 4 > 3. A count of 0 sets
                // no limit.
                if (n <= after || (count != 0 && n - after > count)) continue;
                if (fault.spec.contains("forMs")) {
                    const Clock::time_point now = Clock::now();
                    if (!fault.firstDue) fault.firstDue = now;
                    // Once the window is over the entry is passed by for good, and a later entry
                    // may take the request.
                    if (now - *fault.firstDue >= std::chrono::milliseconds(fault.spec.value("forMs", 0)))
                        continue;
                }
                // A copy, so the rest of the method can read the entry without the lock.
                f = fault.spec;
                chosen = true;
                break;
            }
            if (!chosen) return false;
        }
        std::string action = f.value("action", std::string("status"));
        if (f.contains("delayMs"))
            std::this_thread::sleep_for(std::chrono::milliseconds(f.value("delayMs", 0)));
        if (action == "delay") return false;  // then answered normally
        if (action == "expire") {
            // Every token handed out so far runs out now; this request is then answered as usual.
            std::unique_lock<std::shared_mutex> lock(m_mutex);
            const Clock::time_point now = Clock::now();
            // The minimum leaves tokens that ran out earlier as they are. Since authorize asks for
            // now < expires, a token set to this very moment is refused at once; a token request
            // hit by this fault still gets a fresh one.
            for (auto& entry : m_tokens) entry.second.expires = std::min(entry.second.expires, now);
            return false;
        }
        if (action == "drop") {
            dropConnection(req);
            res.set_header("Connection", "close");
            // The response is left without content, since the socket below it is already shut
            // down.
            return true;
        }
        if (action == "truncate") {
            {
                std::unique_lock<std::shared_mutex> lock(m_mutex);
                // The handler runs in full, so a document sent with this request is stored even
                // though its answer arrives cut off.
                dispatch(req, res);
            }
            // The provider runs after this method has returned, so the text is held by a shared
            // pointer that the lambda keeps alive.
            auto full = std::make_shared<std::string>(res.body);
            res.body.clear();
            res.set_content_provider(full->size(), "application/json",
                                     [full](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The full size was announced but only half of it is
                                         // written; returning false then makes the library give up
                                         // the connection, and the client sees a body that ends
                                         // too early.
                                         if (offset == 0) sink.write(full->data(), full->size() / 2);
                                         return false;
                                     });
            return true;
        }
        std::string body;
        if (f.contains("body"))
            body = f["body"].is_string() ? f["body"].get<std::string>() : f["body"].dump();
        // At least 1, so the product with the body size below is not zeroed by a repeat of 0 or
        // less.
        const std::size_t repeat = std::max(1, f.value("repeat", 1));
        if (action == "trickle") {
            // The answer in pieces of "chunkBytes" every "intervalMs", chunked (no length
            // announced): the normal answer, or "status" with "body" when a status is given.
            if (f.contains("status")) {
                res.status = f.value("status", 200);
            } else {
                std::unique_lock<std::shared_mutex> lock(m_mutex);
                dispatch(req, res);
                body = res.body;
            }
            res.body.clear();
            // dispatch may have set a type already, and the provider call below sets its own.
            res.headers.erase("Content-Type");
            auto piece = std::make_shared<std::string>(std::move(body));
            // At least one byte per piece, otherwise the offset would never advance.
            const std::size_t chunk = std::max(1, f.value("chunkBytes", 1));
            const int interval = f.value("intervalMs", 1000);
            // The repeated body is not built in memory; the provider runs over the one piece as
            // often as needed.
            const std::size_t total = piece->size() * repeat;
            // With a parameter the type is not one the server compresses: a compressor would
            // hold the pieces back.
            res.set_chunked_content_provider(
                f.value("contentType", std::string("application/json; charset=utf-8")),
                [piece, chunk, interval, total](std::size_t offset, httplib::DataSink& sink) {
                    // The test for an empty piece also keeps the modulo below from dividing by
                    // zero.
                    if (offset >= total || piece->empty()) {
                        sink.done();
                        return true;
                    }
                    // No wait before the first piece. The sleep blocks only this connection's
                    // worker thread, as no lock is held here.
                    if (offset > 0 && interval > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(interval));
                    const std::size_t at = offset % piece->size();
                    // A write ends at the chunk size, at the total or at the end of the piece,
                    // whichever comes first. A piece of 10 bytes, repeated twice in chunks of 4,
                    // goes out as 4, 4, 2, 4, 4, 2.
                    const std::size_t n = std::min({chunk, total - offset, piece->size() - at});
                    return sink.is_writable() && sink.write(piece->data() + at, n);
                });
            return true;
        }
        if (f.value("handled", false)) {
            // The request takes effect (a document is stored), only its answer is replaced.
            std::unique_lock<std::shared_mutex> lock(m_mutex);
            dispatch(req, res);
        }
        // Overwrites whatever status dispatch left. Without a "status" in the entry the answer is
        // a 500.
        res.status = f.value("status", 500);
        if (f.contains("retryAfter")) res.set_header("Retry-After", textOf(f["retryAfter"]));
        if (repeat > 1) {
            std::string one = std::move(body);
            body.reserve(one.size() * repeat);
            for (std::size_t i = 0; i < repeat; ++i) body += one;
        }
        res.set_content(body, f.value("contentType", std::string("application/json")));
        if (body.empty()) res.body.clear();
        // Claimed as is; a type the server does not compress keeps the body as given.
        if (f.contains("contentEncoding")) res.set_header("Content-Encoding", textOf(f["contentEncoding"]));
        return true;
    }

    // The handlers by path, for faults that need the normal answer. It takes no lock: the caller
    // has to hold m_mutex exclusively, because most handlers may change the data. The method is
    // not checked, since route has matched it already.
    void dispatch(const httplib::Request& req, httplib::Response& res) {
        if (req.path == PathToken)
            token(req, res);
        else if (req.path == PathDzialalnosci)
            dzialalnosci(req, res);
        else if (req.path == PathZwierzeta)
            zwierzeta(req, res);
        else if (req.path == PathZwierze)
            zwierze(req, res);
        else if (req.path == PathDokumenty)
            dokumenty(req, res);
        else if (req.path == PathZtuku)
            ztuku(req, res);
    }

    // ---- answers ----

    static void answer(httplib::Response& res, int status, const json& body) {
        res.status = status;
        res.set_content(body.dump(), "application/json");
    }

    // An answer with nothing but a message. Refusals about the content, such as an unknown animal,
    // use status 200, so a client has to read the text; malformed requests use 400.
    static void komunikat(httplib::Response& res, int status, const std::string& text) {
        json j;
        j["komunikat"] = text;
        answer(res, status, j);
    }

    // The range 0 to 61 fits the 62 characters of the alphabet and has to change with it. Drawing
    // changes m_random, so the caller needs the exclusive lock.
    std::string newToken() {
        static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::string t = "sti.";
        std::uniform_int_distribution<int> pick(0, 61);
        for (int i = 0; i < 40; ++i) t += alphabet[pick(m_random)];
        return t;
    }

    // Checks the grant type, then the client, then the account, and answers with the first that
    // fails. Reading a field through form[...] yields an empty text when it was not sent, so a
    // missing field is treated like a wrong one.
    void token(const httplib::Request& req, httplib::Response& res) {
        auto pairs = parsePairs(req.body, true);
        std::map<std::string, std::string> form(pairs.begin(), pairs.end());
        json error;
        if (form["grant_type"] != "password") {
            error["error"] = "unsupported_grant_type";
            error["error_description"] = "Unsupported grant_type";
            return answer(res, 400, error);
        }
        if (form["client_id"] != m_clientId) {
            error["error"] = "invalid_client";
            error["error_description"] = "Invalid client credentials";
            return answer(res, 401, error);
        }
        for (auto& account : m_data["accounts"]) {
            if (textOf(account["login"]) == form["username"] &&
                textOf(account["password"]) == form["password"]) {
                std::string t = newToken();
                // Earlier tokens of the same login stay in the map and remain valid until their
                // own expiry.
                m_tokens[t] =
                    TokenInfo{form["username"], Clock::now() + std::chrono::seconds(m_options.tokenLifetime)};
                json ok;
                ok["access_token"] = t;
                ok["expires_in"] = m_options.tokenLifetime;
                ok["token_type"] = "Bearer";
                return answer(res, 200, ok);
            }
        }
        error["error"] = "invalid_grant";
        error["error_description"] = "Invalid user credentials";
        answer(res, 401, error);
    }

    // The login of a valid bearer token, or empty after answering 401.
    std::string authorize(const httplib::Request& req, httplib::Response& res) {
        std::string h = req.get_header_value("Authorization");
        if (h.rfind("Bearer ", 0) == 0) {
            // 7 is the length of "Bearer ". An unknown token and an expired one end in the same
            // 401. The lookup changes nothing, so it also runs under the shared lock.
            auto it = m_tokens.find(h.substr(7));
            if (it != m_tokens.end() && Clock::now() < it->second.expires) return it->second.login;
        }
        res.status = 401;
        res.set_header("WWW-Authenticate", "Bearer");
        return "";
    }

    // Finds a producer that the login may see and that the data holds. On failure it writes the
    // refusal into res itself and returns null, so callers just return. Its operator[] calls can
    // insert missing members, hence it needs the exclusive lock.
    json* producerOf(const std::string& login, const std::string& number, httplib::Response& res) {
        for (auto& account : m_data["accounts"]) {
            if (textOf(account["login"]) != login) continue;
            for (auto& p : account["producers"])
                if (textOf(p) == number && m_data["producers"].contains(number))
                    return &m_data["producers"][number];
        }
        komunikat(res, 200, "Brak uprawnień do danych producenta " + number);
        return nullptr;
    }

    // The query as a map, with a plus read as a space. emplace keeps the first value when a
    // parameter is repeated.
    static std::map<std::string, std::string> queryOf(const httplib::Request& req) {
        std::map<std::string, std::string> q;
        for (auto& [k, v] : parsePairs(rawQuery(req), true)) q.emplace(k, v);
        return q;
    }

    // Lists a producer's herds, narrowed by the optional filters of the JSON body. A
    // "herdListMessage" in the producer's data replaces the whole list with that message.
    void dzialalnosci(const httplib::Request& req, httplib::Response& res) {
        std::string login = authorize(req, res);
        if (login.empty()) return;
        // With exceptions turned off, a malformed body gives a discarded value, which is no object
        // and so ends in the 400 below.
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("numerProducenta") || !body["numerProducenta"].is_string())
            return komunikat(res, 400, MsgMissing);
        json* producer = producerOf(login, body["numerProducenta"].get<std::string>(), res);
        if (!producer) return;
        if (producer->contains("herdListMessage") && !(*producer)["herdListMessage"].is_null())
            return komunikat(res, 200, textOf((*producer)["herdListMessage"]));
        json list = json::array();
        for (auto& d : (*producer)["dzialalnosc"]) {
            if (body.contains("numerDzialalnosci") &&
                textOf(d["numerDzialalnosci"]) != textOf(body["numerDzialalnosci"]))
                continue;
            // The filter is a plain code in the request, while the herd keeps an object with
            // "kod". The state filter below works the same way.
            if (body.contains("typDzialalnosci") &&
                kodOf(d, "typDzialalnosci") != textOf(body["typDzialalnosci"]))
                continue;
            if (body.contains("stanDzialalnosci") &&
                kodOf(d, "stanDzialalnosci") != textOf(body["stanDzialalnosci"]))
                continue;
            list.push_back(d);
        }
        json out;
        out["dzialalnosc"] = list;
        out["komunikat"] = nullptr;
        answer(res, 200, out);
    }

    // The day of arrival counts as present and the day of leaving does not: arrived 2024-01-10 and
    // left 2024-03-01 means present from 2024-01-10 to 2024-02-29. A missing date leaves that side
    // open.
    static bool presentOn(const json& animal, const std::string& day) {
        std::string arrived = dateOf(animal, "dataPrzybyciaDoDzialalnosci");
        std::string left = dateOf(animal, "dataWyrejestrowania");
        if (!arrived.empty() && arrived > day) return false;
        if (!left.empty() && left <= day) return false;
        return true;
    }

    void zwierzeta(const httplib::Request& req, httplib::Response& res) {
        std::string login = authorize(req, res);
        if (login.empty()) return;
        auto q = queryOf(req);
        // The species has to be named but may be empty, which then stands for all species. The
        // producer number has to be there with a value.
        if (!q.count("numerProducenta") || q["numerProducenta"].empty() || !q.count("gatunek"))
            return komunikat(res, 400, MsgMissing);
        std::string day = today();
        if (q.count("stanDanych")) {
            if (!isDate(q["stanDanych"])) return komunikat(res, 400, MsgFormat);
            day = q["stanDanych"];
        }
        json* producer = producerOf(login, q["numerProducenta"], res);
        if (!producer) return;
        json& animals = (*producer)["animals"];
        std::vector<std::string> herds;
        // Without a herd number all herds of the producer are listed, in the order of the data
        // file.
        if (q.count("numerDzialalnosci")) {
            if (!animals.contains(q["numerDzialalnosci"]))
                return komunikat(res, 200, "Nie znaleziono działalności " + q["numerDzialalnosci"]);
            herds.push_back(q["numerDzialalnosci"]);
        } else {
            for (auto& [herd, list] : animals.items()) herds.push_back(herd);
        }
        json list = json::array();
        int lp = 0;
        for (auto& herd : herds) {
            for (auto& a : animals[herd]) {
                if (!presentOn(a, day)) continue;
                if (!q["gatunek"].empty() && kodOf(a, "gatunek") != q["gatunek"]) continue;
                // count has to come first: operator[] would insert an empty value for a filter
                // that was not sent, and from the next animal on it would count as given. A filter
                // sent empty matches animals without a code.
                if (q.count("plec") && kodOf(a, "plec") != q["plec"]) continue;
                if (q.count("kodRasy") && kodOf(a, "kodRasy") != q["kodRasy"]) continue;
                if (q.count("typUzytkowy") && kodOf(a, "typUzytkowy") != q["typUzytkowy"]) continue;
                if (q.count("numerIdentyfikacyjnyRejestrowanegoZwierzecia") &&
                    textOf(a["numerIdentyfikacyjnyZwierzecia"]) !=
                        q["numerIdentyfikacyjnyRejestrowanegoZwierzecia"])
                    continue;
                // The running number goes into a copy, so the stored animal stays unchanged. It
                // counts only the animals listed, from 1 and on across the herds.
                json element = a;
                element["lp"] = ++lp;
                list.push_back(std::move(element));
            }
        }
        json out;
        out["listaZwierzeta"] = list;
        out["komunikat"] = nullptr;
        answer(res, 200, out);
    }

    // Each producer's animals by number, the first in herd and list order where a number comes
    // twice. Built once: the animals are never added or removed, and a usage change edits an
    // animal in place, so the pointers stay valid.
    void indexAnimals() {
        auto producers = m_data.find("producers");
        if (producers == m_data.end() || !producers->is_object()) return;
        for (auto& [number, producer] : producers->items()) {
            auto& index = m_animalIndex[number];
            auto animals = producer.find("animals");
            if (animals == producer.end() || !animals->is_object()) continue;
            for (auto& [herd, list] : animals->items()) {
                if (!list.is_array()) continue;
                for (auto& a : list) {
                    if (!a.is_object()) continue;
                    auto n = a.find("numerIdentyfikacyjnyZwierzecia");
                    // emplace leaves an existing entry alone, which is what makes the first animal
                    // win. Animals without a number share the empty key.
                    index.emplace(n == a.end() ? std::string() : textOf(*n), &a);
                }
            }
        }
    }

    // Looks in all herds of the one producer. The pointer allows changes even though the method is
    // const, and ztuku edits the animal through it.
    json* findAnimal(const std::string& producerNumber, const std::string& number) const {
        auto p = m_animalIndex.find(producerNumber);
        if (p == m_animalIndex.end()) return nullptr;
        auto a = p->second.find(number);
        return a == p->second.end() ? nullptr : a->second;
    }

    // The producer of a login, read without changing anything (for the shared-lock answers).
    const json* producerFor(const std::string& login, const std::string& number) const {
        // The const reference selects the const find, so a missing member ends in null and is not
        // created. The outcome has to match producerOf, except that here the caller writes the
        // refusal.
        const json& data = m_data;
        auto accounts = data.find("accounts");
        auto producers = data.find("producers");
        if (accounts == data.end() || producers == data.end() || !producers->is_object()) return nullptr;
        for (const auto& account : *accounts) {
            auto l = account.find("login");
            if (l == account.end() || textOf(*l) != login) continue;
            auto list = account.find("producers");
            if (list == account.end()) continue;
            for (const auto& p : *list)
                if (textOf(p) == number) {
                    auto it = producers->find(number);
                    if (it != producers->end()) return &*it;
                }
        }
        return nullptr;
    }

    // The one-animal answer; reads only, so it runs under the shared lock.
    void zwierze(const httplib::Request& req, httplib::Response& res) {
        std::string login = authorize(req, res);
        if (login.empty()) return;
        auto q = queryOf(req);
        if (q["numerProducenta"].empty() || q["numerIdentyfikacyjnyZwierzecia"].empty())
            return komunikat(res, 400, MsgMissing);
        const std::string& producerNumber = q["numerProducenta"];
        const json* producer = producerFor(login, producerNumber);
        if (!producer) return komunikat(res, 200, "Brak uprawnień do danych producenta " + producerNumber);
        const std::string& number = q["numerIdentyfikacyjnyZwierzecia"];
        // An entry under "details" takes precedence over the animal as it stands in the herd list,
        // which is why ztuku has to update both places.
        auto details = producer->find("details");
        if (details != producer->end() && details->is_object()) {
            auto d = details->find(number);
            if (d != details->end()) return answer(res, 200, *d);
        }
        if (const json* a = findAnimal(producerNumber, number)) return answer(res, 200, *a);
        komunikat(res, 200, "Nie znaleziono zwierzęcia o numerze " + number);
    }

    // What is wrong with the usage-change document, empty when it has the expected shape.
    static std::string ztukuShapeError(const json& b, bool& missing, bool& badDate) {
        // Returns the first problem found. The two flags tell ztuku to send a general message in
        // place of the text. At each level the unknown members are refused first, then the missing
        // ones, then wrong types; a const json must not be indexed with an absent key, so the
        // presence checks have to stay ahead of the reads.
        auto isKod = [](const json& o) {
            return o.is_object() && o.size() == 1 && o.contains("kod") && o["kod"].is_string();
        };
        for (auto& [k, v] : b.items())
            if (k != "numerProducenta" && k != "komorkaOrganizacyjna" && k != "zgloszenie")
                return "nieoczekiwane pole " + k;
        // The comma expression sets the flag and then returns the text.
        if (!b.contains("numerProducenta") || !b.contains("zgloszenie")) return missing = true, "brak pól";
        if (!b["numerProducenta"].is_string()) return "numerProducenta nie jest tekstem";
        if (b.contains("komorkaOrganizacyjna") &&
            (!b["komorkaOrganizacyjna"].is_string() || b["komorkaOrganizacyjna"].get<std::string>().empty()))
            return "komorkaOrganizacyjna pusta";
        const json& z = b["zgloszenie"];
        if (!z.is_object()) return "zgloszenie nie jest obiektem";
        for (auto& [k, v] : z.items())
            if (k != "numerDzialalnosci" && k != "gatunek" && k != "dataOkresleniaTypuIKierunkuUzytkowania" &&
                k != "pozycje")
                return "nieoczekiwane pole zgloszenie." + k;
        if (!z.contains("numerDzialalnosci") || !z.contains("gatunek") ||
            !z.contains("dataOkresleniaTypuIKierunkuUzytkowania") || !z.contains("pozycje"))
            return missing = true, "brak pól zgłoszenia";
        if (!z["numerDzialalnosci"].is_string()) return "numerDzialalnosci nie jest tekstem";
        if (!isKod(z["gatunek"])) return "gatunek nie jest obiektem z kodem";
        if (!z["dataOkresleniaTypuIKierunkuUzytkowania"].is_string() ||
            !isDate(z["dataOkresleniaTypuIKierunkuUzytkowania"].get<std::string>()))
            return badDate = true, "data w złym formacie";
        const json& p = z["pozycje"];
        // A document carries exactly one animal, and ztuku relies on this when it reads position
        // 0.
        if (!p.is_array() || p.size() != 1 || !p[0].is_object())
            return "pozycje nie są tablicą z jedną pozycją";
        const json& poz = p[0];
        for (auto& [k, v] : poz.items())
            if (k != "lp" && k != "numerIdentyfikacyjnyZwierzecia" && k != "typUzytkowy" &&
                k != "kierunekUzytkowy" && k != "celZmiany")
                return "nieoczekiwane pole pozycji " + k;
        if (!poz.contains("lp") || !poz.contains("numerIdentyfikacyjnyZwierzecia") ||
            !poz.contains("celZmiany"))
            return missing = true, "brak pól pozycji";
        if (!poz["lp"].is_string() || poz["lp"].get<std::string>() != "1") return "lp nie jest tekstem \"1\"";
        if (!poz["numerIdentyfikacyjnyZwierzecia"].is_string()) return "numer zwierzęcia nie jest tekstem";
        bool typ = poz.contains("typUzytkowy"), kierunek = poz.contains("kierunekUzytkowy");
        if (typ && !isKod(poz["typUzytkowy"])) return "typUzytkowy nie jest obiektem z kodem";
        if (kierunek && !isKod(poz["kierunekUzytkowy"])) return "kierunekUzytkowy nie jest obiektem z kodem";
        // Type and direction are sent only when given: a present one carries a code.
        if (typ && poz["typUzytkowy"]["kod"].get<std::string>().empty()) return "pusty kod typUzytkowy";
        if (kierunek && poz["kierunekUzytkowy"]["kod"].get<std::string>().empty())
            return "pusty kod kierunekUzytkowy";
        if (!isKod(poz["celZmiany"])) return "celZmiany nie jest obiektem z kodem";
        std::string cel = poz["celZmiany"]["kod"].get<std::string>();
        // The purpose has to agree with what is sent: type and direction together need "ZTK", the
        // type alone "ZTU", the direction alone "ZKU".
        std::string expected = typ && kierunek ? "ZTK" : typ ? "ZTU" : "ZKU";
        if (cel != expected) return "celZmiany " + cel + " nie odpowiada zmianie (" + expected + ")";
        return "";
    }

    // An unlisted code serves as its own description, so it is stored and not refused.
    static std::string kierunekOpis(const std::string& kod) {
        static const std::map<std::string, std::string> names = {{"OP", "Do opasu"},
                                                                 {"MI", "Mięsny"},
                                                                 {"MIOP", "Mięsny do opasu"},
                                                                 {"ML", "Mleczny"},
                                                                 {"MLOP", "Mleczny do opasu"}};
        auto it = names.find(kod);
        return it == names.end() ? kod : it->second;
    }

    // Accepts a usage change: checks the shape, then the producer, then the animal, and only after
    // that changes anything. A refused document therefore leaves no trace and uses up no number.
    // An accepted one is stored among the producer's documents and takes effect on the animal at
    // once.
    void ztuku(const httplib::Request& req, httplib::Response& res) {
        std::string login = authorize(req, res);
        if (login.empty()) return;
        json b = json::parse(req.body, nullptr, false);
        if (!b.is_object()) return komunikat(res, 400, "Nieprawidłowa treść dokumentu");
        bool missing = false, badDate = false;
        std::string problem = ztukuShapeError(b, missing, badDate);
        if (missing) return komunikat(res, 400, MsgMissing);
        if (badDate) return komunikat(res, 400, MsgFormat);
        if (!problem.empty()) return komunikat(res, 400, "Nieprawidłowa struktura dokumentu: " + problem);
        json* producer = producerOf(login, b["numerProducenta"].get<std::string>(), res);
        if (!producer) return;
        const json& poz = b["zgloszenie"]["pozycje"][0];
        std::string number = poz["numerIdentyfikacyjnyZwierzecia"].get<std::string>();
        json* animal = findAnimal(b["numerProducenta"].get<std::string>(), number);
        json out;
        if (!animal) {
            json blad;
            blad["kodBledu"] = "ZTUKU-001";
            blad["komunikat"] =
                "Zwierzę o numerze " + number + " nie jest zarejestrowane w działalności producenta";
            out["numerDokumentu"] = nullptr;
            out["komunikat"] = "Dokument odrzucony";
            out["bledy"] = json::array({blad});
            return answer(res, 200, out);
        }
        // Either branch yields a temporary copy, whose life the const reference extends to the end
        // of the method.
        const json& ztukuCfg = m_data.contains("ztuku") ? m_data["ztuku"] : json::object();
        std::string statusAfter =
            ztukuCfg.contains("statusAfterSubmit") ? textOf(ztukuCfg["statusAfterSubmit"]) : "1";
        char numberBuf[64];
        // The counter runs across all producers and starts anew with each process. The third
        // document accepted, sent for producer 123, becomes "ZTUKU/123/000003".
        std::snprintf(numberBuf, sizeof numberBuf, "ZTUKU/%s/%06d", textOf(b["numerProducenta"]).c_str(),
                      ++m_documentCounter);
        json doc;
        doc["numerDokumentu"] = numberBuf;
        doc["typDokumentu"] = "ZTUKU";
        doc["dataZlozeniaDokumentu"] = nowStamp();
        doc["dataUtworzenia"] = nowStamp();
        doc["dataModyfikacji"] = nowStamp();
        doc["statusDokumentu"] = statusAfter;
        doc["numerKancelaryjny"] = nullptr;
        doc["komorkaOrganizacyjna"] =
            b.contains("komorkaOrganizacyjna") ? b["komorkaOrganizacyjna"] : json(nullptr);
        (*producer)["documents"].push_back(doc);
        // Marks the document as not yet listed, so the first dokumenty answer that includes it
        // moves its status on.
        m_unchecked.insert(numberBuf);
        // Writes only the members the request carries; a direction or type that was not sent keeps
        // its old value.
        auto change = [&](json& a) {
            if (poz.contains("kierunekUzytkowy")) {
                std::string kod = poz["kierunekUzytkowy"]["kod"].get<std::string>();
                a["kierunekUzytkownia"] = json{{"kod", kod}, {"opis", kierunekOpis(kod)}};
            }
            if (poz.contains("typUzytkowy")) {
                std::string kod = poz["typUzytkowy"]["kod"].get<std::string>();
                a["typUzytkowy"] = json{{"kod", kod}, {"opis", kod}};
            }
        };
        change(*animal);
        if ((*producer).contains("details") && (*producer)["details"].contains(number))
            change((*producer)["details"][number]);
        out["numerDokumentu"] = numberBuf;
        out["komunikat"] = "Dokument przyjęty do rejestru";
        out["bledy"] = json::array();
        answer(res, 200, out);
    }

    // Lists a producer's documents, narrowed by number and submission day, both ends of the range
    // included. Though it is a GET, it changes data: a new document gets its next status here, so
    // it needs the exclusive lock.
    void dokumenty(const httplib::Request& req, httplib::Response& res) {
        std::string login = authorize(req, res);
        if (login.empty()) return;
        auto q = queryOf(req);
        if (q["numerProducenta"].empty()) return komunikat(res, 400, MsgMissing);
        for (const char* key : {"dataPrzyjeciaOd", "dataPrzyjeciaDo"})
            if (q.count(key) && !isDate(q[key])) return komunikat(res, 400, MsgFormat);
        json* producer = producerOf(login, q["numerProducenta"], res);
        if (!producer) return;
        const json& ztukuCfg = m_data.contains("ztuku") ? m_data["ztuku"] : json::object();
        std::string statusOnCheck =
            ztukuCfg.contains("statusOnCheck") ? textOf(ztukuCfg["statusOnCheck"]) : "7";
        json list = json::array();
        for (auto& d : (*producer)["documents"]) {
            std::string number = textOf(d["numerDokumentu"]);
            if (q.count("numerDokumentu") && number != q["numerDokumentu"]) continue;
            std::string day = dateOf(d, "dataZlozeniaDokumentu");
            if (q.count("dataPrzyjeciaOd") && day < q["dataPrzyjeciaOd"]) continue;
            if (q.count("dataPrzyjeciaDo") && day > q["dataPrzyjeciaDo"]) continue;
            // erase returns 1 just the first time, and by then the filters have let the document
            // through. With the default settings a document is stored with status "1" and shows
            // "7" from its first listing on. Those loaded from the data file are not entered in
            // the set and keep their status.
            if (m_unchecked.erase(number)) {
                d["statusDokumentu"] = statusOnCheck;
                d["dataModyfikacji"] = nowStamp();
            }
            list.push_back(d);
        }
        json out;
        out["dokumenty"] = list;
        out["komunikat"] = nullptr;
        answer(res, 200, out);
    }

    Options m_options;
    json m_data;
    // Used when the data file has no "client_id" of its own.
    std::string m_clientId = "aplikacja-irzplus";
    std::vector<Fault> m_faults;
    // Producer number, then animal number, to the animal inside m_data.
    std::unordered_map<std::string, std::unordered_map<std::string, json*>> m_animalIndex;
    std::map<std::string, TokenInfo> m_tokens;
    std::set<std::string> m_unchecked;
    std::set<std::string> m_knownPaths{PathToken,   PathDzialalnosci, PathZwierzeta,
                                       PathZwierze, PathDokumenty,    PathZtuku};
    int m_documentCounter = 0;
    std::mt19937_64 m_random{std::random_device{}()};
    std::shared_mutex m_mutex;  // the data, tokens and faults; shared by the one-animal answers
    // Separate from m_mutex, so writing a log line does not wait for a handler that holds the
    // data.
    std::mutex m_logMutex;
    std::ofstream m_log;
};

// The listening descriptor, caught in the socket options callback because main needs it to raise
// the backlog. It is -1 until the socket exists.
std::atomic<int> g_listenSocket{-1};

}  // namespace

int main(int argc, char** argv) {
    Options options = parseOptions(argc, argv);

    // Signals are taken by one thread with sigwait; block them before any thread starts.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the client has closed then returns an error and does not end the
    // process.
    signal(SIGPIPE, SIG_IGN);

    // Declared before the server, so it is destroyed after it; the registered handlers point into
    // it.
    std::unique_ptr<Standin> standin;
    try {
        standin = std::make_unique<Standin>(options);
    } catch (const std::exception& e) {
        std::cerr << "irzplus-standin: " << e.what() << "\n";
        return 1;
    }

    std::unique_ptr<httplib::Server> server;
    if (options.plain) {
        server = std::make_unique<httplib::Server>();
    } else {
        auto ssl = std::make_unique<httplib::SSLServer>(options.cert.c_str(), options.key.c_str());
        if (!ssl->is_valid()) {
            std::cerr << "irzplus-standin: cannot load the certificate or key\n";
            return 1;
        }
        server = std::move(ssl);
    }
    // The library closes a kept-alive connection after 5 requests and keeps one thread per
    // connection; clients here keep their connections for a whole run, several at once.
    server->set_keep_alive_max_count(1000000);
    // Headers and body go out in separate writes; Nagle's delay would hold the body 40 ms.
    server->set_tcp_nodelay(true);
    server->set_keep_alive_timeout(60);
    // With one thread held per connection, 64 connections can be served at a time and further ones
    // wait for a thread. The library takes ownership of the pool.
    server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    // Runs while the socket is being set up, before it is bound, so it has to be installed ahead
    // of the bind calls below. SO_REUSEADDR lets a restart take the same port while old
    // connections are still in TIME_WAIT.
    server->set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        g_listenSocket = sock;
    });
    standin->route(*server);

    int port = options.port;
    // Both ways of binding report failure as port 0, which the one check below turns into the
    // message and status 1.
    if (port == 0) {
        port = server->bind_to_any_port("127.0.0.1");
        if (port < 0) port = 0;
    } else if (!server->bind_to_port("127.0.0.1", port)) {
        port = 0;
    }
    if (port <= 0) {
        std::cerr << "irzplus-standin: cannot listen on 127.0.0.1:" << options.port << "\n";
        return 1;
    }
    // The library listens with a backlog of 5: eight simultaneous connects would stall.
    if (g_listenSocket >= 0) ::listen(g_listenSocket, 128);

    // Waits for one SIGTERM or SIGINT, which stay blocked in the other threads, then flushes both
    // outputs, as _exit would discard what is still buffered.
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        standin->flushLog();
        std::cout.flush();
        // Kept-alive connections would hold a regular stop for up to their time-out.
        _exit(0);
    });
    stopper.detach();

    // Printed once the socket is listening, so whoever reads this line can connect at once, even
    // before the accept loop starts. endl flushes it, which matters when the output is a pipe.
    std::cout << "listening on " << (options.plain ? "http" : "https") << "://127.0.0.1:" << port
              << std::endl;
    server->listen_after_bind();
    return 0;
}
