#pragma once

#include <string>
#include <vector>

#include "app/download/LoginSettings.h"
#include "app/usage/UsageChange.h"

namespace kv::session {
class HerdSession;
}

namespace kv::runs {

class RecordingView;

// An animal whose usage direction is to change: "herd code;animal number" of a list.
struct MarkedAnimal {
    std::string stado;
    std::string numer;
};

// The usage change of listed animals without a grid: they become the marked rows of the
// session's total table, their current usage is read from the registry, then the same run
// as the window's button follows.
struct ChangeDirectionRequest {
    std::vector<MarkedAnimal> animals;
    download::Credentials fields;  // login, password, producer as given; Set_Login applies
    download::TestAccount testAccount;
    std::string direction;  // a kierunki() code
    bool resend = false;    // animals already sent (accepted or unknown) go again
    std::string pdf;        // the confirmation's PDF; empty: none
    std::string json;       // the result's JSON; empty: none
};

struct ChangeDirectionResult {
    // "completed", "nothingMarked", ..., "noToken", or "failed"/"submissionFailed" when the run
    // was ended by an error (shown as an error message).
    std::string outcome;
    bool busy = false;        // another run holds the lock: nothing was done, nothing written
    bool endedEarly = false;  // anything but a completed run whose confirmation was printed
    bool jsonFailed = false;  // the JSON file asked for could not be written (its message shown)
};

// Binds the session to `view` (which must stay while it is bound) and runs the change. The
// JSON result {"producer", "direction", "outcome", "mdTUKU", "messages"} is written before a
// completed run's journal goes, else at the end. Raises only a failure of the session itself.
ChangeDirectionResult changeDirection(session::HerdSession& session, const ChangeDirectionRequest& request,
                                      RecordingView& view);

}  // namespace kv::runs
