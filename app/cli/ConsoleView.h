#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/download/DownloadView.h"
#include "app/download/ResultJson.h"

namespace kv::cli {

// The download's view on standard error: every message as "TITLE: TEXT"; the status, the
// herd and the herd's steps as one line rewritten in place, only when standard error is a
// terminal. On a terminal, control characters in the texts are shown escaped. Messages are
// kept, as they were, for the JSON result.
class ConsoleView final : public download::DownloadView {
  public:
    explicit ConsoleView(std::FILE* out = stderr);
    // `terminal`: the progress line is shown and the texts are escaped.
    ConsoleView(std::FILE* out, bool terminal);
    ~ConsoleView() override;

    void message(const std::string& title, const std::string& text, MessageIcon icon) override;
    // Nobody is asked on the command line: the question is shown and answered No.
    bool question(const std::string& title, const std::string& text) override;
    // A question before a step that cannot be taken back goes to the answerer the command gave;
    // without one it is shown and answered No.
    using Answerer = std::function<bool(const std::string& title, const std::string& text)>;
    void setConfirmAnswerer(Answerer answerer) { m_confirm = std::move(answerer); }
    bool confirm(const std::string& title, const std::string& text) override;
    void status(const std::string& text) override;
    void commandStarted(Command command) override;
    void commandFinished(Command command) override;
    void loggedIn() override;
    void stageStarted() override;
    void herdCleared(int slot, const std::string& formerCode) override;
    void herdStarted(const std::string& herdCode) override;
    void herdListed(int slot, const std::string& herdCode, int animals) override;
    void herdStepsPlanned(int steps) override;
    void herdStepDone() override;
    void herdRead() override;

    const std::vector<download::RecordedMessage>& messages() const { return m_messages; }

  private:
    // The line of a command that has just started: no herd, no status, the herd at its start.
    void restart();
    void herdShown(const std::string& herdCode);
    void herdPosition(int position);
    void redraw();
    void clearLine();

    std::FILE* m_out;
    bool m_terminal;
    Answerer m_confirm;
    bool m_lineShown = false;
    std::string m_herd;
    std::string m_status;
    int m_herdPosition = 0;
    int m_herdMaximum = 0;
    std::vector<download::RecordedMessage> m_messages;
};

}  // namespace kv::cli
