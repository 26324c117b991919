#pragma once

#include <QDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <functional>

#include "app/archive/Archive.h"
#include "app/archive/Compare.h"
#include "framework/gui/WindowUserInterface.h"

namespace kv::gui {

// Two kept downloads of one producer side by side: the group counts with their differences
// (a rise green, a fall red), the animals that came, that left and that changed group or usage;
// "Zapisz XLS" writes the same into the export folder.
class TfPorownanie final : public QDialog {
    Q_OBJECT
  public:
    TfPorownanie(archive::KeptSummary first, archive::KeptSummary second, archive::Comparison comparison,
                 QWidget* parent = nullptr);

    // Returns the file written, empty when it could not be.
    QString zapiszXls();

    // "Otwórz folder" of the notice; default: the system's file manager.
    std::function<void(const QString& file)> openFolder;

    QTabWidget* pcPorownanie = nullptr;
    QTableWidget* gridGrupy = nullptr;
    QTableWidget* gridPrzybyle = nullptr;
    QTableWidget* gridUbyle = nullptr;
    QTableWidget* gridZmiany = nullptr;
    QPushButton* btZapiszXls = nullptr;
    QPushButton* btZamknij = nullptr;

  private:
    void fillGroups();
    void fillAnimals();

    archive::KeptSummary m_first;
    archive::KeptSummary m_second;
    archive::Comparison m_comparison;
    WindowUserInterface m_ui;
};

}  // namespace kv::gui
