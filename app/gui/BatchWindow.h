#pragma once

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QTableWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/core/TechGroups.h"
#include "framework/core/DateTime.h"
#include "framework/core/UserInterface.h"

namespace kv::dialogs {
class KntrhList;
}

namespace kv::gui {

// What the batch takes from the main window: its dates and practice switches.
struct BatchWindowInput {
    TDateTime stateDate = NoDate;
    TDateTime welfareDate = NoDate;
    core::PracticeSwitches switches;
};

// The progress of "Pobierz wszystkich": the producer under way, its herd's animals, the messages
// of every producer (no message box stops the run) and "Przerwij", which ends the run after the
// current producer. At the end it shows each producer's outcome, where the summary went,
// "Otwórz folder" and "Zamknij".
class TfBatchProgress final : public QDialog {
    Q_OBJECT
  public:
    explicit TfBatchProgress(QWidget* parent = nullptr);

    bool stopRequested() const { return m_stop; }
    void requestStop();
    // The run is over: the outcome table (a header row, then a row per producer) and `summary`,
    // the line that says where the summary went.
    void showOutcome(const std::vector<std::vector<std::string>>& table, const QString& summary);

    QLabel* lbProducent = nullptr;
    QLabel* lbStatus = nullptr;
    QProgressBar* pbProducenci = nullptr;
    QProgressBar* pbZwierzeta = nullptr;
    QPlainTextEdit* mKomunikaty = nullptr;
    QTableWidget* tbWyniki = nullptr;
    QPushButton* btPrzerwij = nullptr;
    QPushButton* btOtworzFolder = nullptr;
    QPushButton* btZamknij = nullptr;

  protected:
    // While the run goes, Esc and the close button ask to stop, as "Przerwij" does; at the end
    // they close.
    void reject() override;

  private:
    bool m_stop = false;
    bool m_finished = false;
};

struct BatchWindowHooks {
    // The folder chosen for the results; empty when the user cancelled. Default: a folder dialog.
    std::function<QString(QWidget* parent)> chooseFolder;
    // Called with the progress window once it shows (tests press "Przerwij" from here).
    std::function<void(TfBatchProgress&)> shown;
    // Called when the outcome shows; the window then waits for "Zamknij" unless closed here.
    std::function<void(TfBatchProgress&)> finished;
    // "Otwórz folder". Default: the system's file manager.
    std::function<void(const QString& folder)> openFolder;
};

// "Pobierz wszystkich" of the producer list: asks for the folder, downloads every producer of
// the list with the main window's dates and switches through the batch of the command line,
// shows the progress and at the end each producer's outcome and "Zapisano do: " with the summary
// file. Returns the summary's path, empty when nothing was written.
std::string runBatchWindow(QWidget* parent, const dialogs::KntrhList& list, const BatchWindowInput& input,
                           UserInterface& notices, const BatchWindowHooks& hooks = {});

}  // namespace kv::gui
