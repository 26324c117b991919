#pragma once

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <functional>
#include <string>

#include "app/core/TechGroups.h"
#include "framework/core/DateTime.h"
#include "framework/core/UserInterface.h"

namespace kv {
class KntrhList;
}

namespace kv::gui {

// What the batch takes from the main window: its dates and practice switches.
struct BatchWindowInput {
    TDateTime stateDate = NoDate;
    TDateTime welfareDate = NoDate;
    PracticeSwitches switches;
};

// The progress of "Pobierz wszystkich": the producer under way, its herd's animals, the messages
// of every producer (no message box stops the run) and "Przerwij", which ends the run after the
// current producer.
class TfBatchProgress final : public QDialog {
    Q_OBJECT
  public:
    explicit TfBatchProgress(QWidget* parent = nullptr);

    bool stopRequested() const { return m_stop; }
    void requestStop();

    QLabel* lbProducent = nullptr;
    QLabel* lbStatus = nullptr;
    QProgressBar* pbProducenci = nullptr;
    QProgressBar* pbZwierzeta = nullptr;
    QPlainTextEdit* mKomunikaty = nullptr;
    QPushButton* btPrzerwij = nullptr;

  protected:
    void reject() override;  // Esc and the close button ask to stop, as "Przerwij" does

  private:
    bool m_stop = false;
};

struct BatchWindowHooks {
    // The folder chosen for the results; empty when the user cancelled. Default: a folder dialog.
    std::function<QString(QWidget* parent)> chooseFolder;
    // Called with the progress window once it shows (tests press "Przerwij" from here).
    std::function<void(TfBatchProgress&)> shown;
};

// "Pobierz wszystkich" of the producer list: asks for the folder, downloads every producer of
// the list with the main window's dates and switches through the batch of the command line,
// shows the progress and ends with the notice "Zapisano do: " and the summary file. Returns the
// summary's path, empty when nothing was written.
std::string runBatchWindow(QWidget* parent, const KntrhList& list, const BatchWindowInput& input,
                           UserInterface& notices, const BatchWindowHooks& hooks = {});

}  // namespace kv::gui
