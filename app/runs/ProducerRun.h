#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/download/HerdDownload.h"
#include "app/download/LoginSettings.h"
#include "app/download/ResultJson.h"
#include "app/runs/RunView.h"

namespace kv::session {
class HerdSession;
}

namespace kv::runs {

// A file made of the downloaded tables.
enum class OutputKind {
    Json,            // the result: tables, error log, messages
    AnimalWorkbook,  // "Zwierzęta-..." XLS of the herd choice
    GroupWorkbook,   // "Grupy-..." XLS of the herd choice
    Csv,             // the total read-out as CSV
    AnimalsPdf,      // the read-out print
    GroupsPdf,       // the group print
};

struct Output {
    OutputKind kind = OutputKind::Json;
    // The JSON result's and the prints' file; StandardOutput sends the JSON to the plan's
    // stream. The exports name their own files.
    std::string file;
};

inline constexpr const char* StandardOutput = "-";

// What is made after the download, in this order, also after a download that ended early, so
// that its messages are kept.
struct OutputPlan {
    std::vector<Output> outputs;
    std::string herd = "ALL";  // the herd choice of the exports and prints
    std::string folder;        // of the exports; empty: the export folder
    std::string filePrefix;    // before the exports' own names
    // The exports' own notices ("Zapisano do: ") are held back; their problems still show.
    bool quietExports = false;
    // Nothing is made of a download that got no further than its login, and no export or print
    // of one that read no animal (a batch: such a producer has only its summary row).
    bool onlyWhatWasRead = false;
    // Where the JSON result goes for StandardOutput.
    std::ostream* standardOutput = nullptr;
    // Each file made, when it is made.
    std::function<void(const std::string& path)> written;
};

// One producer's download and what is made of it.
struct ProducerRequest {
    download::DownloadInput input;
    download::TestAccount testAccount;
    OutputPlan outputs;
};

struct ProducerResult {
    bool reached = false;  // the herd list was walked to its end
    bool allRead = false;  // ... and no herd or animal was left unread
    bool raised = false;   // the download ended early by an exception (shown as an error)
    bool cancelled = false;
    std::string cancelText;  // the user's own cancel, which is not shown
    bool outputsMade = true;
    std::int64_t kept = 0;  // the archive's id of the download (archive::KeptId); 0: not kept
    bool ok() const { return allRead && !raised && !cancelled && outputsMade; }
};

// The download alone, into a session already bound to the face's view (the main window keeps
// its tables for the grids). Failures are raised.
download::DownloadOutcome download(session::HerdSession& session, const download::DownloadInput& input);

// Binds the session to `view`, which keeps the run's messages and must stay as long as the
// session is bound, downloads, then makes the plan's outputs. Nothing is raised but a failure
// of the session itself: a failed download is shown as an error message (the user's cancel is
// not) and its outputs are still made.
ProducerResult runProducer(session::HerdSession& session, const ProducerRequest& request,
                           RecordingView& view);

}  // namespace kv::runs
