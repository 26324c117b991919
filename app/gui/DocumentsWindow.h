#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <atomic>
#include <memory>
#include <vector>

#include "app/archive/Archive.h"
#include "app/runs/DocumentsRun.h"
#include "registry/RegistrySettings.h"

namespace kv::registry {
class TdmIRZ_PLUS;
}

namespace kv::gui {

// "Dokumenty": the usage-change documents kept in the archive, filtered by producer and status,
// and "Odśwież statusy", which asks the registry on a worker thread ("Przerwij" stops it) and
// notes what it learned and what failed below the grid instead of in message boxes.
class TfDokumenty final : public QDialog {
    Q_OBJECT
  public:
    // The archive must outlive the window. `login` gives each producer's login for the refresh.
    TfDokumenty(archive::Archive& archive, runs::LoginOf login, download::TestAccount testAccount,
                registry::RegistrySettings settings, QWidget* parent = nullptr);
    ~TfDokumenty() override;

    // The filter "Status".
    enum StatusFilter { AllStatuses, ToCheck, Final, Unknown };

    // Reads the archive again and shows what the filters let through.
    void reload();
    // "Odśwież statusy".
    void refreshStatuses();
    void requestStop() { m_stop = true; }
    bool refreshing() const { return m_refreshing; }
    // The documents the grid shows, in its order.
    const std::vector<archive::KeptDocument>& shown() const { return m_shown; }

    QComboBox* cbProducent = nullptr;
    QComboBox* cbStatus = nullptr;
    QTableWidget* tbDokumenty = nullptr;
    QLabel* lbStatus = nullptr;
    QPlainTextEdit* mKomunikaty = nullptr;
    QPushButton* btOdswiez = nullptr;
    QPushButton* btPrzerwij = nullptr;
    QPushButton* btZamknij = nullptr;

  protected:
    // While the refresh runs, Esc and the close button stop it instead.
    void reject() override;

  private:
    void fill();

    archive::Archive& m_archive;
    runs::LoginOf m_login;
    download::TestAccount m_testAccount;
    std::unique_ptr<registry::TdmIRZ_PLUS> m_registry;
    std::vector<archive::KeptDocument> m_all;
    std::vector<archive::KeptDocument> m_shown;
    std::atomic<bool> m_stop{false};
    bool m_refreshing = false;
};

}  // namespace kv::gui
