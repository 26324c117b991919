#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/download/DownloadView.h"
#include "app/download/ResultJson.h"

namespace kv::cli {

// The download's view on standard error: every message as "TITLE: TEXT"; the status, the
// herd and the herd's progress as one line rewritten in place, only when standard error is a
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
    void herdPanel(const std::string& text) override;
    void progressMaximum(Bar bar, int maximum) override;
    void progressPosition(Bar bar, int position) override;
    void progressStep(Bar bar) override;
    void idleLayout() override;

    const std::vector<download::RecordedMessage>& messages() const { return m_messages; }

  private:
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
