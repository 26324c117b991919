// The herds' animal lists and their animals' details over several kept-alive connections of the
// client's multi handle. The transfers run inside the calls that hand answers out, on the
// caller's thread (or its runner's), so the answers are handed out in order without locking.
// Only the reading of a list for its animals runs on a thread of its own, and what it reads is
// taken only once it has ended (the thread ends with the object at the latest).

#include <algorithm>
#include <deque>
#include <future>
#include <map>
#include <system_error>

#include "framework/core/PolishPlural.h"
#include "registry/RegistryMessages.h"
#include "registry/RegistryTransport.h"
#include "registry/TdmIRZ_PLUS.h"

namespace kv::registry {

struct HerdPipeline::Impl {
    using Clock = std::chrono::steady_clock;

    struct Outcome {
        std::string answer;
        PackedAnswer list;  // the answer of a list
        std::exception_ptr error;
    };

    struct Slot {
        CURL* easy = nullptr;
        Transfer transfer;
        HttpRequest request;
        bool list = false;
        std::size_t index = 0;  // of the list, or of the animal in `numbers`
        unsigned generation = 0;
        int attempt = 0;
        std::chrono::steady_clock::time_point deadline;
        bool renewed = false;
        bool active = false;
        // Answered with a transient status: sent again at `retryAt`, when the pacing lets it.
        bool waiting = false;
        Clock::time_point retryAt;
        std::string usedToken;
    };

    // Where a herd's animals lie in the line-up.
    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    TdmIRZ_PLUS& dm;
    std::string token;
    std::string producer;
    ListNumbers numbersOf;
    RegistryTransport* transport = nullptr;  // with the connections, at the first call
    std::size_t lookahead = 1;
    std::size_t listAhead = 1;
    std::vector<std::unique_ptr<Slot>> slots;

    // The pacing under a gateway that limits or has lost the registry: at most `window`
    // requests under way (halved on 429 or 503, one while the registry is away, one more
    // after a run of answers), one started per `spacing` at most once a single request is too
    // much, and none before `holdUntil` (the gateway's "Retry-After").
    std::size_t window = 1;
    std::size_t successes = 0;
    std::chrono::milliseconds spacing{0};
    Clock::time_point lastStart{};
    Clock::time_point holdUntil{};
    int repeats = 0;  // of the current outage, for the status line

    // Answers of an abandoned line-up are dropped when they come in.
    unsigned generation = 0;

    std::vector<std::string> lists;
    std::size_t listsStarted = 0;
    std::size_t listsRead = 0;  // lists answered and their animals lined up
    std::size_t listOut = 0;
    std::map<std::size_t, Outcome> listsReady;
    std::vector<Range> herds;                       // one per list read
    std::future<std::vector<std::string>> reading;  // the animals of list `listsRead`

    // The animals of the herds read so far, in order, from the one at `base` on (those before
    // it are behind the caller); the caller is at nextOut.
    std::deque<std::string> numbers;
    std::size_t base = 0;
    std::size_t nextOut = 0;
    std::size_t nextStart = 0;
    std::size_t herdEnd = 0;  // of the herd whose details the caller takes
    std::map<std::size_t, Outcome> ready;

    Impl(TdmIRZ_PLUS& d, std::string tok, std::string prod, std::vector<std::string> listUrls,
         ListNumbers numbers_)
        : dm(d),
          token(std::move(tok)),
          producer(std::move(prod)),
          numbersOf(std::move(numbers_)),
          lists(std::move(listUrls)) {}

    ~Impl() {
        if (!transport) return;
        for (auto& slot : slots) {
            if (slot->active) curl_multi_remove_handle(transport->multi(), slot->easy);
            CURLcode ignored;
            transport->takeFinished(slot->easy, ignored);
            curl_easy_cleanup(slot->easy);
        }
    }

    // The checks a single call makes first, and the connections.
    void open() {
        if (transport) return;
        RegistryTransport& t = dm.transport();
        t.checkUrl(dm.apiUrl(""));
        (void)BearerHeader(token);
        const int parallel = std::max(1, dm.settings().parallelRequests);
        lookahead = static_cast<std::size_t>(parallel) * 2;
        // The next herd's list is asked for this many details before the last one is sent, so
        // that its animals follow on without the connections falling idle in between.
        listAhead = static_cast<std::size_t>(parallel) * 4;
        window = static_cast<std::size_t>(parallel);
        for (int i = 0; i < parallel; ++i) {
            auto slot = std::make_unique<Slot>();
            slot->easy = curl_easy_init();
            if (!slot->easy) throw RegistryError("Nie można przygotować połączenia z rejestrem");
            slot->transfer.easy = slot->easy;
            slots.push_back(std::move(slot));
        }
        transport = &t;
    }

    void start(Slot& slot) {
        transport->prepare(slot.transfer, slot.request, slot.deadline);
        curl_multi_add_handle(transport->multi(), slot.easy);
        slot.active = true;
        slot.waiting = false;
        lastStart = Clock::now();
    }

    // Multiplicative decrease: a limiter's answer halves the requests under way, down to one;
    // near one, the starts are spaced out further when it refuses a request right after letting
    // one through (refusals in a row are an outage, which the repeats' pauses ride out). A lost
    // registry (502, 504) leaves one request to find out when it is back.
    void slowDown(const HttpResponse& r) {
        using namespace std::chrono_literals;
        const bool limited = r.status == 429 || r.status == 503;
        if (limited && window <= 2 && repeats == 0)
            spacing = std::min<std::chrono::milliseconds>(std::max(spacing * 3 / 2, 20ms), 2000ms);
        window = limited ? std::max<std::size_t>(1, window / 2) : 1;
        successes = 0;
        holdUntil = std::max(holdUntil, Clock::now() + askedPause(r));
    }

    // Additive increase: the spacing shrinks a little with each answer, then the requests
    // under way grow by one after as many answers in a row.
    void speedUp() {
        repeats = 0;
        if (spacing.count() > 0) {
            spacing -= std::max<std::chrono::milliseconds>(spacing / 32, std::chrono::milliseconds(1));
            if (spacing.count() < 5) spacing = {};
            return;
        }
        if (window >= slots.size()) return;
        if (++successes >= window) {
            ++window;
            successes = 0;
        }
    }

    // The pause until fill() may start something again, for the wait in drive().
    int wakeInMs() const {
        const auto now = Clock::now();
        auto next = now + std::chrono::milliseconds(50);
        auto consider = [&](Clock::time_point at) {
            if (at > now) next = std::min(next, at);
        };
        consider(holdUntil);
        consider(lastStart + spacing);
        for (const auto& slot : slots)
            if (slot->waiting) consider(slot->retryAt);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
        return static_cast<int>(std::clamp<long long>(ms, 1, 50));
    }

    void begin(Slot& slot, bool list, std::size_t index) {
        slot.list = list;
        slot.index = index;
        slot.generation = generation;
        slot.attempt = 0;
        slot.deadline = transport->callDeadline();
        slot.renewed = false;
        slot.usedToken = token;
        slot.request = HttpRequest();
        slot.request.url =
            list ? lists[index] : dm.apiUrl(IRZPLUS_Path_ZZI_Get_Info(producer, numbers[index - base]));
        slot.request.headers = {"Accept: application/json", BearerHeader(token)};
        slot.request.policy = dm.settings().get;
        slot.request.keepPacked = list;
        start(slot);
    }

    void restartWithToken(Slot& slot, const std::string& newToken) {
        slot.usedToken = newToken;
        slot.request.headers = {"Accept: application/json", BearerHeader(newToken)};
        start(slot);
    }

    // A list's animals are lined up as soon as it is answered; the caller's own reading of it
    // has the last word (details()). A herd's list is megabytes of JSON: it is read on a thread
    // of its own, so that the connections go on meanwhile.
    void listAnswered(std::size_t index) {
        const Outcome& o = listsReady[index];
        if (o.error || !numbersOf) {
            lineUp({});
            return;
        }
        try {
            // The answer stays where it is until the reading is taken (nextList(), details()).
            reading = std::async(std::launch::async, numbersOf, index, std::cref(o.list));
        } catch (const std::system_error&) {
            lineUp(readNumbers([&] { return numbersOf(index, o.list); }));
        }
    }

    // A reading that fails lines nothing up: the caller's details() has the last word.
    template <class Read>
    static std::vector<std::string> readNumbers(Read read) {
        try {
            return read();
        } catch (...) {
            return {};
        }
    }

    // Lines up the animals of the list that was read, once its reading is done (or at once
    // with `wait`).
    void takeReading(bool wait) {
        if (!reading.valid()) return;
        if (!wait && reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        lineUp(readNumbers([&] { return reading.get(); }));
    }

    void lineUp(std::vector<std::string> listed) {
        Range range;
        range.begin = lined();
        numbers.insert(numbers.end(), std::make_move_iterator(listed.begin()),
                       std::make_move_iterator(listed.end()));
        range.end = lined();
        herds.push_back(range);
        ++listsRead;
    }

    void keep(Slot& slot, Outcome outcome) {
        if (slot.generation != generation) return;
        if (slot.list) {
            listsReady[slot.index] = std::move(outcome);
            listAnswered(slot.index);
        } else if (slot.index >= nextOut) {
            ready[slot.index] = std::move(outcome);
        }
    }

    void finish(Slot& slot, CURLcode code) {
        curl_multi_remove_handle(transport->multi(), slot.easy);
        slot.active = false;
        // Left behind by the caller: nobody waits for it.
        if (slot.generation != generation || (!slot.list && slot.index < nextOut)) return;
        Transfer& t = slot.transfer;
        FailureKind kind = transport->classify(t, code);
        if (kind == FailureKind::None) {
            curl_easy_getinfo(slot.easy, CURLINFO_RESPONSE_CODE, &t.response.status);
            if (t.response.status == 401 && !slot.renewed) {
                slot.renewed = true;
                if (transport->freshTokenFor(slot.usedToken)) {
                    token = dm.token();
                    restartWithToken(slot, token);
                    return;
                }
            }
            const HttpResponse& r = t.response;
            Outcome o;
            if (transientStatus(r.status)) {
                // A limiter that refuses a request right after letting one through is paced by
                // the spacing, not by pauses that double with each refusal of this request.
                const bool limited = r.status == 429 || r.status == 503;
                const auto pause = transientPause(r, limited && repeats == 0 ? 0 : slot.attempt);
                slowDown(r);
                if (transport->mayRepeatStatus(t, slot.attempt, pause)) {
                    ++slot.attempt;
                    slot.waiting = true;
                    slot.retryAt = Clock::now() + pause;
                    // One line for the whole outage, its count going up.
                    transport->unavailableNotice(repeats++);
                    return;
                }
                o.error = std::make_exception_ptr(RegistryUnavailable(
                    statusMessage(t) + "; ponowiono " + std::to_string(slot.attempt) + " " +
                        polishCounted(slot.attempt, "raz", "razy", "razy") + " w limicie czasu wywołania",
                    r.status, r.body));
                keep(slot, std::move(o));
                return;
            }
            speedUp();
            try {
                transport->screen(t);
            } catch (...) {
                o.error = std::current_exception();
                keep(slot, std::move(o));
                return;
            }
            if (r.status >= 400 && pageOrEmpty(r.body)) {
                // A gateway's page or no body at all: the user gets the words for the status.
                o.error = std::make_exception_ptr(RegistryError(statusMessage(t), r.status, r.body));
            } else if (slot.list) {
                t.takePacked();
                o.list = r.status >= 400             ? PackedAnswer("\tERR\t" + r.body)
                         : t.response.packed.empty() ? PackedAnswer(std::move(t.response.body))
                                                     : std::move(t.response.packed);
            } else {
                o.answer = r.status >= 400 ? "\tERR\t" + r.body : std::move(t.response.body);
            }
            keep(slot, std::move(o));
            return;
        }
        const bool retryable = kind == FailureKind::Retryable;
        if (retryable && transport->mayRetry(t, slot.attempt)) {
            transport->pauseBeforeRetry(slot.attempt);
            ++slot.attempt;
            start(slot);
            return;
        }
        Outcome o;
        try {
            transport->raise(t, code, slot.attempt,
                             retryable && slot.attempt < slot.request.policy.reconnections);
        } catch (...) {
            o.error = std::current_exception();
        }
        keep(slot, std::move(o));
    }

    static std::string statusMessage(const Transfer& t) {
        const HttpResponse& r = t.response;
        return registryStatusMessage(hostOf(t.request->url), r.status, r.reason, r.body);
    }

    void failed(Slot& slot) {
        if (slot.active) return;
        const bool kept = slot.list ? listsReady.count(slot.index) > 0 : ready.count(slot.index) > 0;
        if (kept) return;
        Outcome o;
        o.error = std::current_exception();
        keep(slot, std::move(o));
    }

    // One past the last animal lined up.
    std::size_t lined() const { return base + numbers.size(); }

    // Forgets the animals behind the caller.
    void trim() {
        while (base < nextOut && !numbers.empty()) {
            numbers.pop_front();
            ++base;
        }
    }

    bool listInFlight() const { return listsStarted > listsRead; }

    void fill() {
        const auto now = Clock::now();
        std::size_t underWay = 0, held = 0;
        for (auto& slot : slots) {
            // Left behind while it waited: nobody needs its answer any more.
            if (slot->waiting && (slot->generation != generation || (!slot->list && slot->index < nextOut)))
                slot->waiting = false;
            underWay += slot->active;
            held += slot->waiting;
        }
        auto paced = [&] {
            return now >= holdUntil && (spacing.count() == 0 || now >= lastStart + spacing) &&
                   underWay < window;
        };
        // The repeats first, the call that has waited longest first.
        while (held > 0 && paced()) {
            Slot* due = nullptr;
            for (auto& slot : slots)
                if (slot->waiting && slot->retryAt <= now && (!due || slot->deadline < due->deadline))
                    due = slot.get();
            if (!due) break;
            start(*due);
            ++underWay;
            --held;
        }
        // The first list, when a batch asked for it beside the producer before.
        if (listsStarted == 0 && !lists.empty())
            if (auto answer = dm.takeListAhead(lists[0], token)) {
                ++listsStarted;
                listsReady[0].list = std::move(*answer);
                listAnswered(0);
            }
        for (auto& slot : slots) {
            if (slot->active || slot->waiting) continue;
            if (!paced() || underWay + held >= window) return;
            ++underWay;
            // One list at a time, in order, once this herd's details are nearly all sent.
            if (listsStarted < lists.size() && !listInFlight() && lined() - nextStart <= listAhead) {
                begin(*slot, true, listsStarted++);
                continue;
            }
            if (nextStart >= lined() || nextStart >= nextOut + lookahead) return;
            begin(*slot, false, nextStart++);
        }
    }

    // Drives the transfers until `done` holds; at least once, so that answers that came in
    // while the caller worked are taken and their connections go on even when it need not wait.
    template <class Done>
    void drive(Done done) {
        for (;;) {
            if (transport->cancelled()) throw RegistryCancelled();
            fill();
            int running = 0;
            curl_multi_perform(transport->multi(), &running);
            transport->collectFinished();
            bool anyFinished = false;
            for (auto& slot : slots) {
                if (!slot->active) continue;
                CURLcode code;
                bool finished = transport->takeFinished(slot->easy, code);
                if (!finished && transport->checkIdle(slot->transfer)) {
                    finished = true;
                    code = CURLE_OPERATION_TIMEDOUT;
                }
                if (!finished) continue;
                anyFinished = true;
                try {
                    finish(*slot, code);
                } catch (const RegistryCancelled&) {
                    // Cancelled while renewing the token or pausing before a retry: the
                    // request keeps that outcome, so a later call cannot wait for it forever.
                    failed(*slot);
                    throw;
                } catch (...) {
                    // A token that could not be renewed: raised at the request's own turn.
                    failed(*slot);
                }
            }
            takeReading(false);
            if (done()) break;
            // A connection that has just become free takes its next request at once, not at the
            // next answer on another one.
            if (anyFinished) continue;
            curl_multi_poll(transport->multi(), nullptr, 0, wakeInMs(), nullptr);
        }
    }

    // Runs `work` through the module's call runner; what it raises comes out here.
    template <class Work>
    void run(Work work) {
        std::exception_ptr error;
        // The module's transport is looked up (under its lock) only until the first call opened it.
        (transport ? *transport : dm.transport()).runThroughRunner([&] {
            try {
                open();
                work();
            } catch (...) {
                error = std::current_exception();
            }
        });
        if (error) std::rethrow_exception(error);
    }

    // What is left of the herd before is dropped: its answers and the requests not yet sent.
    void skipTo(std::size_t position) {
        ready.erase(ready.begin(), ready.lower_bound(position));
        nextOut = position;
        nextStart = std::max(nextStart, position);
        herdEnd = position;
        trim();
    }

    PackedAnswer nextList() {
        const std::size_t index = listOut;
        run([&] {
            skipTo(index < listsRead ? herds[index].begin : lined());
            drive([&] { return listsReady.count(index) > 0; });
        });
        // Its reading may still use the answer.
        if (index == listsRead) takeReading(true);
        auto node = listsReady.extract(index);
        ++listOut;
        if (node.mapped().error) std::rethrow_exception(node.mapped().error);
        return std::move(node.mapped().list);
    }

    void details(std::vector<std::string> given) {
        if (lists.empty()) {
            // Details alone, without lists: they are the whole line-up.
            ++generation;
            ready.clear();
            numbers.assign(std::make_move_iterator(given.begin()), std::make_move_iterator(given.end()));
            base = nextOut = nextStart = 0;
            herdEnd = lined();
            if (transport) fill();
            return;
        }
        if (listOut > listsRead) takeReading(true);
        if (listOut == 0 || listOut > listsRead) throw RegistryError("Brak listy zwierząt stada");
        Range& range = herds[listOut - 1];
        if (range.begin < base) throw RegistryError("Zwierzęta tego stada zostały już podane");
        const auto from = numbers.begin() + static_cast<std::ptrdiff_t>(range.begin - base);
        const auto to = numbers.begin() + static_cast<std::ptrdiff_t>(range.end - base);
        if (!std::equal(given.begin(), given.end(), from, to)) {
            // Read otherwise than ahead: everything lined up from this herd on starts again.
            ++generation;
            if (reading.valid()) readNumbers([&] { return reading.get(); });
            for (std::size_t later = listOut; later < listsRead; ++later) listsReady.erase(later);
            herds.resize(listOut);
            listsStarted = listsRead = listOut;
            numbers.resize(range.begin - base);
            ready.clear();
            nextStart = range.begin;
            numbers.insert(numbers.end(), std::make_move_iterator(given.begin()),
                           std::make_move_iterator(given.end()));
            range.end = lined();
        }
        nextOut = range.begin;
        herdEnd = range.end;
        if (transport) fill();
    }

    bool hasDetails() const { return nextOut < herdEnd; }

    std::string nextDetails() {
        if (!hasDetails()) throw RegistryError("Brak kolejnych zwierząt do pobrania");
        run([&] { drive([&] { return ready.count(nextOut) > 0; }); });
        auto node = ready.extract(nextOut++);
        trim();
        // Keep the connections busy while the caller works on this answer.
        fill();
        if (node.mapped().error) std::rethrow_exception(node.mapped().error);
        return std::move(node.mapped().answer);
    }
};

HerdPipeline::HerdPipeline(TdmIRZ_PLUS& dm, std::string token, std::string numerProducenta,
                           std::vector<std::string> listUrls, ListNumbers numbersOf)
    : m_impl(std::make_unique<Impl>(dm, std::move(token), std::move(numerProducenta), std::move(listUrls),
                                    std::move(numbersOf))) {}

HerdPipeline::~HerdPipeline() = default;

bool HerdPipeline::hasList() const {
    return m_impl->listOut < m_impl->lists.size();
}

PackedAnswer HerdPipeline::nextList() {
    if (!hasList()) throw RegistryError("Brak kolejnych stad do pobrania");
    return m_impl->nextList();
}

void HerdPipeline::details(std::vector<std::string> numeryZwierzat) {
    m_impl->details(std::move(numeryZwierzat));
    if (!hasList()) m_impl->dm.lastDetailsAsked();
}

bool HerdPipeline::hasDetails() const {
    return m_impl->hasDetails();
}

std::string HerdPipeline::nextDetails() {
    return m_impl->nextDetails();
}

void HerdPipeline::open() {
    m_impl->open();
}

AnimalDetailsPrefetcher::AnimalDetailsPrefetcher(TdmIRZ_PLUS& dm, std::string token,
                                                 std::string numerProducenta,
                                                 std::vector<std::string> numeryZwierzat)
    : m_pipeline(dm, std::move(token), std::move(numerProducenta), {}) {
    m_pipeline.open();
    m_pipeline.details(std::move(numeryZwierzat));
}

bool AnimalDetailsPrefetcher::hasNext() const {
    return m_pipeline.hasDetails();
}

std::string AnimalDetailsPrefetcher::next() {
    return m_pipeline.nextDetails();
}

}  // namespace kv::registry
