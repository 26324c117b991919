#pragma once

// The usage-change documents kept in the archive: the usage change's history written there,
// and "Odśwież statusy", which asks the registry what became of the documents whose status is
// not final and settles the outcomes that stayed unknown. The window "Dokumenty" and
// `KV_DSB documents` run the same code.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/archive/Archive.h"
#include "app/download/DownloadView.h"
#include "app/download/LoginSettings.h"
#include "app/usage/DocumentLog.h"

namespace kv::registry {
class TdmIRZ_PLUS;
}
namespace kv::dialogs {
class KntrhList;
}

namespace kv::runs {

// The usage change's history over the archive, opened on the first write. Each write is merged
// into the kept record of the same send, so that a later write knowing less (the status alone)
// does not blank what an earlier one kept. Lives for one run: the producer's records are read
// at its first write. Failures are thrown for the usage change to tell.
class ArchiveDocumentLog final : public usage::DocumentLog {
  public:
    // `ui` hears of a damaged archive moved aside; it must outlive this object.
    ArchiveDocumentLog(std::filesystem::path file, archive::ArchiveSettings settings, UserInterface& ui);
    // With the program's settings ("Archiwum" "Wlaczone"): null when the archive is switched off.
    static std::unique_ptr<ArchiveDocumentLog> fromProgramSettings(UserInterface& ui);

    void sent(const usage::LoggedDocument& document) override;
    void status(const usage::LoggedDocument& document) override;

  private:
    archive::Archive& archive();

    std::filesystem::path m_file;
    archive::ArchiveSettings m_settings;
    UserInterface& m_ui;
    std::unique_ptr<archive::Archive> m_archive;
    // producer -> its kept sends by animal, direction and time, as this log last wrote them
    std::map<std::string, std::map<std::string, archive::KeptDocument>> m_known;
    std::string m_openFailure;  // an archive that could not be opened is not tried again
};

// What needs asking: an outcome "nieznany", or a numbered document not final yet.
bool needsRefresh(const archive::KeptDocument& document);

// The login of a producer for the registry; nullopt when none is known.
using LoginOf = std::function<std::optional<download::Credentials>(const std::string& producer)>;
// From the producer list: the entry whose producer number it is (the first of them).
LoginOf loginFromProducerList(const dialogs::KntrhList& list, UserInterface& ui);

struct RefreshRequest {
    std::string producer;  // empty: every producer with documents to ask about
    LoginOf login;
    download::TestAccount testAccount;
    // Registry requests of one press at most (a token, a status, an animal's details each count).
    int maxRequests = 100;
    // Asked between documents; true ends the refresh there. The registry's cancel flag ends a
    // request under way.
    std::function<bool()> stopRequested;
};

struct RefreshResult {
    int requests = 0;      // registry requests made
    int statuses = 0;      // statuses read and kept
    int resolved = 0;      // unknown outcomes settled
    int stillUnknown = 0;  // looked up and still unknown
    int failed = 0;        // documents that could not be asked about (each noted in `lines`)
    int leftOver = 0;      // documents not reached: the request limit or a stop
    bool stopped = false;
    std::vector<std::string> lines;
    // One line for the user: "Odczytano statusów: 2; rozstrzygnięto wyników nieznanych: 1; ..."
    std::string text() const;
};

// "Odśwież statusy": for each producer (of the request) with documents that need it, a token
// with its login, then the unknown outcomes looked up as a usage-change run does at its start
// (the record of sent documents learns them too), then the status of each numbered document
// whose status is not final. A failure of one document is noted and the next follows; a
// producer without a login or whose login fails is noted with its documents.
RefreshResult refreshStatuses(archive::Archive& archive, registry::TdmIRZ_PLUS& registry,
                              download::DownloadView& view, const RefreshRequest& request);

}  // namespace kv::runs
