#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "app/archive/Archive.h"
#include "app/download/HerdDownload.h"
#include "app/download/ResultJson.h"
#include "framework/core/UserInterface.h"

namespace kv::session {
class HerdSession;
}

namespace kv::runs {

// Shows a kept download in the session (bound to its face's view): its tables, dates, maxima,
// switches and error log as the download left them, so that every export, print and the JSON
// come out as they did then. Throws ArchiveError for an id that is not kept.
archive::KeptRun openKept(session::HerdSession& session, const archive::Archive& archive, archive::KeptId id);

// Keeps the session's download in the default archive when the setting "Archiwum" "Wlaczone"
// is on and the download read something. `outcome` is how it ended, nullopt when it raised or
// was cancelled: a declined one or one without a producer changed nothing and is not kept, a
// completed one is, any other when it left rows. A problem of the archive is told as a message
// (title "Archiwum") and never fails the run nor touches the tables. Nothing is kept without a
// data folder. Gives the id kept, 0 when none.
archive::KeptId keepDownload(session::HerdSession& session,
                             const std::vector<download::RecordedMessage>& messages,
                             std::optional<download::DownloadOutcome> outcome, UserInterface& ui);

// The same into a given archive file with given settings.
archive::KeptId keepDownload(session::HerdSession& session,
                             const std::vector<download::RecordedMessage>& messages,
                             std::optional<download::DownloadOutcome> outcome, UserInterface& ui,
                             const std::filesystem::path& file, const archive::ArchiveSettings& settings);

}  // namespace kv::runs
