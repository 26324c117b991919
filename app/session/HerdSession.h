#pragma once

#include <memory>

#include "app/core/ResultTables.h"
#include "app/core/TechGroups.h"
#include "app/download/DownloadView.h"
#include "app/download/HerdDownload.h"
#include "app/download/LoginSettings.h"
#include "app/usage/UsageChange.h"
#include "registry/RegistrySettings.h"
#include "registry/TdmIRZ_PLUS.h"

namespace kv::session {

// What one producer's analysis works on, whichever face drives it: the result tables, the group
// catalogue over them, the registry module, and, once a view is bound, the download and the usage
// change. The session outlives the face that binds to it (the window's grids watch its tables),
// so its creator keeps it in an outer scope.
class HerdSession {
  public:
    // The registry module with the settings of the program settings file.
    HerdSession();
    explicit HerdSession(registry::RegistrySettings settings);
    ~HerdSession();
    HerdSession(const HerdSession&) = delete;
    HerdSession& operator=(const HerdSession&) = delete;

    core::ResultTables& tables() { return m_tables; }
    const core::ResultTables& tables() const { return m_tables; }
    core::TechGroups& groups() { return m_groups; }
    registry::TdmIRZ_PLUS& registry() { return *m_registry; }

    // Creates the download and the usage change reporting through `view`, which must stay until
    // unbind() or the end of the session. A second bind replaces the first (mdTUKU starts empty).
    void bind(download::DownloadView& view, download::TestAccount testAccount = {});
    // Drops the download and the usage change; the tables keep their rows.
    void unbind();
    bool bound() const { return m_download != nullptr; }

    // Only while bound.
    download::HerdDownload& download() { return *m_download; }
    const download::HerdDownload& download() const { return *m_download; }
    usage::UsageChange& usage() { return *m_usage; }

  private:
    core::ResultTables m_tables;
    core::TechGroups m_groups;
    std::unique_ptr<registry::TdmIRZ_PLUS> m_registry;
    std::unique_ptr<download::HerdDownload> m_download;
    std::unique_ptr<usage::UsageChange> m_usage;
};

}  // namespace kv::session
