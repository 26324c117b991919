// Ahead-fetching of animal details over several kept-alive connections of the client's multi
// handle. Everything runs inside next(), on the caller's thread (or its runner's): no thread
// of its own, so the answers are handed out in list order without any locking.

#include <map>

#include "registry/RegistryTransport.h"
#include "registry/TdmIRZ_PLUS.h"

namespace kv {

// Each index passes from fill through begin and start into a slot, and from finish into ready,
// where next() picks it up. Indexes below nextOut have been handed out, those from nextOut up to
// nextStart are in a slot or in ready, and the rest have not been started.
struct AnimalDetailsPrefetcher::Impl {
    // Holds either an answer or the exception that next() will throw for that animal.
    struct Outcome {
        std::string answer;
        std::exception_ptr error;
    };

    // One curl handle with the request it is carrying. The handle is used for one animal after
    // another, which lets curl keep its connection open.
    struct Slot {
        CURL* easy = nullptr;
        Transfer transfer;
        HttpRequest request;
        std::size_t index = 0;
        int attempt = 0;
        // Set once per animal in begin, so retries and a token renewal all draw on the same time
        // limit.
        std::chrono::steady_clock::time_point deadline;
        // Limits each animal to one token renewal; a second 401 is taken as its answer.
        bool renewed = false;
        bool active = false;
        std::string usedToken;
    };

    TdmIRZ_PLUS& dm;
    RegistryTransport& transport;
    std::string token;
    std::string producer;
    std::vector<std::string> numbers;
    std::size_t nextOut = 0;
    std::size_t nextStart = 0;
    std::size_t lookahead = 1;
    std::vector<std::unique_ptr<Slot>> slots;
    // Outcomes by list index. Transfers finish in any order, so an early one waits here until
    // nextOut reaches it.
    std::map<std::size_t, Outcome> ready;

    Impl(TdmIRZ_PLUS& d, std::string tok, std::string prod, std::vector<std::string> nums)
        : dm(d),
          transport(d.transport()),
          token(std::move(tok)),
          producer(std::move(prod)),
          numbers(std::move(nums)) {
        transport.checkUrl(dm.apiUrl(""));
        (void)BearerHeader(token);
        // A setting of zero or less still gives one connection. With 4 connections the lookahead
        // is 8, so up to 8 animals can be in flight or waiting for the caller.
        const int parallel = std::max(1, dm.settings().parallelRequests);
        lookahead = static_cast<std::size_t>(parallel) * 2;
        for (int i = 0; i < parallel; ++i) {
            auto slot = std::make_unique<Slot>();
            slot->easy = curl_easy_init();
            if (!slot->easy) throw RegistryError("Nie można przygotować połączenia z rejestrem");
            slot->transfer.easy = slot->easy;
            slots.push_back(std::move(slot));
        }
    }

    ~Impl() {
        for (auto& slot : slots) {
            // A handle still in the multi handle must be taken out before it is cleaned up. Any
            // result recorded for it is then taken as well, so none outlives the handle.
            if (slot->active) curl_multi_remove_handle(transport.multi(), slot->easy);
            CURLcode ignored;
            transport.takeFinished(slot->easy, ignored);
            curl_easy_cleanup(slot->easy);
        }
    }

    // Shared by first attempts, retries and token restarts. The handle must be outside the multi
    // handle at this point, which is why finish removes it first.
    void start(Slot& slot) {
        transport.prepare(slot.transfer, slot.request, slot.deadline);
        curl_multi_add_handle(transport.multi(), slot.easy);
        slot.active = true;
    }

    void begin(Slot& slot, std::size_t index) {
        slot.index = index;
        slot.attempt = 0;
        slot.deadline = transport.callDeadline();
        slot.renewed = false;
        slot.usedToken = token;
        slot.request = HttpRequest();
        slot.request.url = dm.apiUrl(IRZPLUS_Path_ZZI_Get_Info(producer, numbers[index]));
        slot.request.headers = {"Accept: application/json", BearerHeader(token)};
        slot.request.policy = dm.settings().get;
        start(slot);
    }

    // Keeps the index, attempt count and deadline, so a renewal does not count as a retry.
    void restartWithToken(Slot& slot, const std::string& newToken) {
        slot.usedToken = newToken;
        slot.request.headers = {"Accept: application/json", BearerHeader(newToken)};
        start(slot);
    }

    // Leaves the slot either running again or idle with an outcome in ready. If renewing or
    // pausing throws, neither has happened, and drive records the exception instead.
    void finish(Slot& slot, CURLcode code) {
        curl_multi_remove_handle(transport.multi(), slot.easy);
        slot.active = false;
        Transfer& t = slot.transfer;
        FailureKind kind = transport.classify(t, code);
        if (kind == FailureKind::None) {
            curl_easy_getinfo(slot.easy, CURLINFO_RESPONSE_CODE, &t.response.status);
            if (t.response.status == 401 && !slot.renewed) {
                slot.renewed = true;
                // Passes the token this request was sent with, because another slot may have
                // changed the shared one since. A new token is also kept for animals begun later.
                // When there is none, the 401 is handled as an ordinary answer below.
                if (transport.freshTokenFor(slot.usedToken)) {
                    token = dm.token();
                    restartWithToken(slot, token);
                    return;
                }
            }
            Outcome& o = ready[slot.index];
            try {
                transport.screen(t);
            } catch (...) {
                o.error = std::current_exception();
                return;
            }
            // An HTTP error is returned as text and not thrown: status 404 with body "x" gives
            // "\tERR\tx".
            o.answer = t.response.status >= 400 ? "\tERR\t" + t.response.body : std::move(t.response.body);
            return;
        }
        const bool retryable = kind == FailureKind::Retryable;
        if (retryable && transport.mayRetry(t, slot.attempt)) {
            // The pause takes the count before it is raised, so the first retry pauses with
            // attempt 0.
            transport.pauseBeforeRetry(slot.attempt);
            ++slot.attempt;
            start(slot);
            return;
        }
        try {
            // The last argument is true when a retryable failure was given up with reconnections
            // still left, for example at attempt 1 of 3. The exception is stored so that it
            // surfaces only at this animal's turn.
            transport.raise(t, code, slot.attempt,
                            retryable && slot.attempt < slot.request.policy.reconnections);
        } catch (...) {
            ready[slot.index].error = std::current_exception();
        }
    }

    void fill() {
        for (auto& slot : slots) {
            if (slot->active) continue;
            // Returns instead of continuing, since both limits apply to all slots alike. With
            // nextOut 0 and a lookahead of 8, indexes 0 to 7 may start, and 8 has to wait until
            // the first answer is handed out.
            if (nextStart >= numbers.size() || nextStart >= nextOut + lookahead) return;
            begin(*slot, nextStart++);
        }
    }

    // Runs all transfers until the outcome for nextOut is there. Others that finish meanwhile are
    // stored, and their slots are refilled on the next round.
    void drive() {
        while (!ready.count(nextOut)) {
            if (transport.cancelled()) throw RegistryCancelled();
            fill();
            int running = 0;
            curl_multi_perform(transport.multi(), &running);
            transport.collectFinished();
            for (auto& slot : slots) {
                if (!slot->active) continue;
                CURLcode code;
                bool done = transport.takeFinished(slot->easy, code);
                // A transfer that checkIdle reports is ended as a curl timeout, so it goes through
                // the same retry rules as a real one.
                if (!done && transport.checkIdle(slot->transfer)) {
                    done = true;
                    code = CURLE_OPERATION_TIMEDOUT;
                }
                if (!done) continue;
                try {
                    finish(*slot, code);
                } catch (...) {
                    // Cancelled while renewing the token or pausing before a retry: the
                    // animal keeps that outcome, so a later next() cannot wait for it forever.
                    if (!slot->active && !ready.count(slot->index))
                        ready[slot->index].error = std::current_exception();
                    throw;
                }
            }
            if (ready.count(nextOut)) break;
            // Waits for network activity for at most 50 ms, so the cancel flag and idle transfers
            // are looked at again even when nothing arrives.
            curl_multi_poll(transport.multi(), nullptr, 0, 50, nullptr);
        }
    }
};

AnimalDetailsPrefetcher::AnimalDetailsPrefetcher(TdmIRZ_PLUS& dm, std::string token,
                                                 std::string numerProducenta,
                                                 std::vector<std::string> numeryZwierzat)
    : m_impl(std::make_unique<Impl>(dm, std::move(token), std::move(numerProducenta),
                                    std::move(numeryZwierzat))) {}

AnimalDetailsPrefetcher::~AnimalDetailsPrefetcher() = default;

bool AnimalDetailsPrefetcher::hasNext() const {
    return m_impl->nextOut < m_impl->numbers.size();
}

std::string AnimalDetailsPrefetcher::next() {
    if (!hasNext()) throw RegistryError("Brak kolejnych zwierząt do pobrania");
    std::exception_ptr error;
    m_impl->transport.runThroughRunner([&] {
        // The exception is carried out of the runner by hand and rethrown on the caller's side.
        try {
            m_impl->drive();
        } catch (...) {
            error = std::current_exception();
        }
    });
    if (error) std::rethrow_exception(error);
    // nextOut moves on before the animal's own error is thrown, so the following call continues
    // with the next animal. An error out of drive was thrown above, before this step, and leaves
    // the position unchanged.
    auto node = m_impl->ready.extract(m_impl->nextOut++);
    // Keep the connections busy while the caller works on this answer.
    m_impl->fill();
    if (node.mapped().error) std::rethrow_exception(node.mapped().error);
    return std::move(node.mapped().answer);
}

}  // namespace kv
