/*
 * Moves downloads between the session and the archive: one way puts a kept download back into the
 * session's tables and state, the other decides whether a finished download is worth keeping and
 * stores it. Opening lets errors through to the caller, while keeping turns them into a warning
 * and the id 0.
 */
#include "app/runs/KeptRuns.h"

#include <exception>

#include "app/core/MemTable.h"
#include "app/session/HerdSession.h"
#include "framework/core/AppPaths.h"

namespace kv::runs {

archive::KeptRun openKept(session::HerdSession& session, const archive::Archive& archive,
                          archive::KeptId id) {
    // Must come first: it fills the session's tables, and the producer table is read from them
    // below.
    archive::KeptRun run = archive.load(id, session.tables());
    download::KeptState state;
    state.producer = run.summary.producer;
    state.stateDate = run.summary.stateDate;
    state.welfareDate = run.summary.welfareDate;
    const core::MemTable& producer = session.tables().mdProducent();
    if (!producer.isEmpty()) state.today = producer.asDate(core::fld::DATA2);
    state.maksima = run.summary.maksima;
    state.switches = run.summary.switches;
    state.errorLog = run.errorLog;
    // A kept run without animals is shown as one with no data loaded.
    state.dataLoaded = run.summary.animals > 0;
    session.download().showKept(state);
    return run;
}

archive::KeptId keepDownload(session::HerdSession& session,
                             const std::vector<download::RecordedMessage>& messages,
                             std::optional<download::DownloadOutcome> outcome, UserInterface& ui) {
    // Without a data folder there is no place of the user's to keep it in.
    if (Path_DATA.empty()) return 0;
    archive::ArchiveSettings settings;
    try {
        settings = archive::ArchiveSettings::fromProgramIni();
    } catch (const std::exception& e) {
        ui.message("Archiwum", std::string("Nie odczytano ustawień archiwum: ") + e.what(),
                   MessageIcon::Warning);
        return 0;
    }
    // The settings are read once here and passed on; whether the archive is switched on is checked
    // in the other overload.
    return keepDownload(session, messages, outcome, ui, archive::defaultArchivePath(), settings);
}

archive::KeptId keepDownload(session::HerdSession& session,
                             const std::vector<download::RecordedMessage>& messages,
                             std::optional<download::DownloadOutcome> outcome, UserInterface& ui,
                             const std::filesystem::path& file, const archive::ArchiveSettings& settings) {
    if (!settings.enabled || !session.bound()) return 0;
    const download::HerdDownload& d = session.download();
    using download::DownloadOutcome;
    if (outcome == DownloadOutcome::Declined || outcome == DownloadOutcome::NoProducer) return 0;
    // An outcome of nullopt also differs from Completed, so a cancelled run is kept if mdRZ00 has
    // rows and dropped if it is empty. A completed run is kept even with no rows.
    if (outcome != DownloadOutcome::Completed && session.tables().mdRZ00().isEmpty()) return 0;
    try {
        auto kept = archive::Archive::open(file, ui, settings);
        return kept->keep(session.tables(), d, messages, Now());
    } catch (const std::exception& e) {
        ui.message("Archiwum", std::string("Pobranie nie zostało zapisane w archiwum: ") + e.what(),
                   MessageIcon::Warning);
        return 0;
    }
}

}  // namespace kv::runs
