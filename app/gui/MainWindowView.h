#pragma once

#include <string>
#include <vector>

#include "app/download/DownloadView.h"
#include "app/download/ResultJson.h"

class QProgressBar;

namespace kv::gui {

class TfDizevirezMain;

// What the clearing, the download and the usage change tell the main window, shown there:
// message boxes, the status bar with its panels and bars, the tabs, the memos and the date
// fields.
class MainWindowView final : public download::DownloadView {
  public:
    explicit MainWindowView(TfDizevirezMain& window);

    void message(const std::string& title, const std::string& text, MessageIcon icon) override;
    bool question(const std::string& title, const std::string& text) override;
    bool confirm(const std::string& title, const std::string& text) override;
    void status(const std::string& text) override;

    void commandStarted(Command command) override;
    void commandFinished(Command command) override;
    void loggedIn() override;
    void resultReady() override;
    void stepsPlanned(int steps) override;
    void stepDone() override;
    void stageStarted() override;
    void herdCleared(int slot, const std::string& formerCode) override;
    void herdStarted(const std::string& herdCode) override;
    void herdListed(int slot, const std::string& herdCode, int animals) override;
    void herdStepsPlanned(int steps) override;
    void herdStepDone() override;
    void herdRead() override;
    void herdRefused(const std::string& herdCode) override;
    void tablesBusy(bool busy) override;
    void answerLogged(const std::string& text) override;
    void errorLogged(const std::string& line) override;
    void warningLogged(const std::string& line) override;
    void logsCleared() override;
    void datesTaken(TDateTime stateDate, TDateTime welfareDate) override;

    // The messages of the last download as the user saw them, which the archive keeps with it.
    const std::vector<download::RecordedMessage>& messages() const { return m_messages; }

  private:
    void herdPanel(const std::string& herdCode);
    static void step(QProgressBar* bar);

    TfDizevirezMain& m_window;
    // The error log holds lines of the current download: the group "Błąd" around it is shown
    // when the download ends.
    bool m_errorsLogged = false;
    std::vector<download::RecordedMessage> m_messages;
};

}  // namespace kv::gui
