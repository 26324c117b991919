#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTableView>
#include <functional>
#include <vector>

#include "app/archive/Archive.h"
#include "app/archive/Compare.h"
#include "framework/gui/WindowUserInterface.h"
#include "outputs/report/TrendChart.h"

namespace kv::gui {

class KeptListModel;

// "dd.mm.yyyy hh:nn" of a kept download's time; empty for no moment.
QString archiveMoment(TDateTime moment);
// "dd.mm.yyyy"; empty for no date.
QString archiveDate(TDateTime date);

struct ArchiveWindowHooks {
    // "Otwórz": shows the kept download in the main window; the archive window closes after it.
    std::function<void(const archive::Archive&, archive::KeptId)> open;
    // How a comparison and a trend are shown. Default: their windows, modal over this one.
    std::function<void(QWidget* parent, const archive::KeptSummary& first, const archive::KeptSummary& second,
                       const archive::Comparison& comparison)>
        showComparison;
    std::function<void(QWidget* parent, const report::TrendData& data)> showTrend;
};

// "Archiwum": the kept downloads, newest first, filtered by producer number or name, with
// "Otwórz", "Porównaj", "Trend", "Usuń" and "Zamknij".
class TfArchiwum final : public QDialog {
    Q_OBJECT
  public:
    TfArchiwum(archive::Archive& archive, ArchiveWindowHooks hooks, QWidget* parent = nullptr);

    // Reads the list from the archive again and shows the rows the filter lets through.
    void reload();
    const std::vector<archive::KeptSummary>& shownRows() const { return m_shown; }

    void otworz();
    // Two selected downloads of one producer, or the selected one against its previous.
    void porownaj();
    void trend();
    void usun();

    QLineEdit* edProducent = nullptr;
    QTableView* gridArchiwum = nullptr;
    QPushButton* btOtworz = nullptr;
    QPushButton* btPorownaj = nullptr;
    QPushButton* btTrend = nullptr;
    QPushButton* btUsun = nullptr;
    QPushButton* btZamknij = nullptr;

  private:
    void applyFilter();
    void updateCommands();
    std::vector<const archive::KeptSummary*> selected() const;
    // An archive failure met by a command is a message, never the end of the window.
    void guarded(const std::function<void()>& command);

    archive::Archive& m_archive;
    ArchiveWindowHooks m_hooks;
    WindowUserInterface m_ui;
    KeptListModel* m_model = nullptr;
    std::vector<archive::KeptSummary> m_all;
    std::vector<archive::KeptSummary> m_shown;
};

// Opens the archive of the data folder and shows its window modally; an archive that cannot be
// opened is a message to `ui`.
void showArchiveWindow(QWidget* parent, UserInterface& ui, ArchiveWindowHooks hooks);

}  // namespace kv::gui
