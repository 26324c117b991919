/*
 * Keeps one set of tables, groups and registry across binds, while each bind builds a fresh
 * download and usage change over them.
 */
#include "app/session/HerdSession.h"

namespace kv::session {

HerdSession::HerdSession() : HerdSession(registry::RegistrySettings::fromProgramIni()) {}

// m_groups is built from m_tables, so the header must declare m_tables first.
HerdSession::HerdSession(registry::RegistrySettings settings)
    : m_groups(m_tables), m_registry(std::make_unique<registry::TdmIRZ_PLUS>(std::move(settings))) {}

HerdSession::~HerdSession() = default;

void HerdSession::bind(download::DownloadView& view, download::TestAccount testAccount) {
    // Without this, the old download would still exist while its replacement is constructed.
    unbind();
    m_download = std::make_unique<download::HerdDownload>(m_tables, m_groups, *m_registry, view,
                                                          std::move(testAccount));
    m_usage = std::make_unique<usage::UsageChange>(m_tables, *m_registry, view);
}

void HerdSession::unbind() {
    // Reverse order of creation; harmless when nothing is bound.
    m_usage.reset();
    m_download.reset();
}

}  // namespace kv::session
