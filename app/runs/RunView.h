#pragma once

#include <string>
#include <vector>

#include "app/download/DownloadView.h"
#include "app/download/ResultJson.h"

namespace kv::runs {

// Passes every call on to the view of the face that runs the run; the run's own views derive
// from it and change only what they keep or hold back.
class ForwardingView : public download::DownloadView {
  public:
    explicit ForwardingView(download::DownloadView& out) : m_out(out) {}

    void message(const std::string& title, const std::string& text, MessageIcon icon) override {
        m_out.message(title, text, icon);
    }
    bool question(const std::string& title, const std::string& text) override {
        return m_out.question(title, text);
    }
    bool confirm(const std::string& title, const std::string& text) override {
        return m_out.confirm(title, text);
    }
    void status(const std::string& text) override { m_out.status(text); }
    void commandStarted(Command command) override { m_out.commandStarted(command); }
    void commandFinished(Command command) override { m_out.commandFinished(command); }
    void loggedIn() override { m_out.loggedIn(); }
    void resultReady() override { m_out.resultReady(); }
    void stepsPlanned(int steps) override { m_out.stepsPlanned(steps); }
    void stepDone() override { m_out.stepDone(); }
    void stageStarted() override { m_out.stageStarted(); }
    void herdCleared(int slot, const std::string& formerCode) override {
        m_out.herdCleared(slot, formerCode);
    }
    void herdStarted(const std::string& herdCode) override { m_out.herdStarted(herdCode); }
    void herdListed(int slot, const std::string& herdCode, int animals) override {
        m_out.herdListed(slot, herdCode, animals);
    }
    void herdStepsPlanned(int steps) override { m_out.herdStepsPlanned(steps); }
    void herdStepDone() override { m_out.herdStepDone(); }
    void herdRead() override { m_out.herdRead(); }
    void herdRefused(const std::string& herdCode) override { m_out.herdRefused(herdCode); }
    void tablesBusy(bool busy) override { m_out.tablesBusy(busy); }
    void answerLogged(const std::string& text) override { m_out.answerLogged(text); }
    void errorLogged(const std::string& line) override { m_out.errorLogged(line); }
    void warningLogged(const std::string& line) override { m_out.warningLogged(line); }
    void logsCleared() override { m_out.logsCleared(); }
    void datesTaken(TDateTime stateDate, TDateTime welfareDate) override {
        m_out.datesTaken(stateDate, welfareDate);
    }

  private:
    download::DownloadView& m_out;
};

// Keeps the messages of one run as the user saw them: its JSON result lists them, and the
// batch's summary takes the first error.
class RecordingView final : public ForwardingView {
  public:
    explicit RecordingView(download::DownloadView& out, std::vector<download::RecordedMessage> earlier = {})
        : ForwardingView(out), m_messages(std::move(earlier)) {}

    void message(const std::string& title, const std::string& text, MessageIcon icon) override {
        m_messages.push_back({title, text, icon});
        if (icon == MessageIcon::Error && m_firstError.empty()) m_firstError = text;
        ForwardingView::message(title, text, icon);
    }
    // A batch starts every producer from empty tables, so nothing asks; should something, No
    // keeps all, and the run goes on unattended.
    void answerNo() { m_answerNo = true; }
    bool question(const std::string& title, const std::string& text) override {
        return !m_answerNo && ForwardingView::question(title, text);
    }
    bool confirm(const std::string& title, const std::string& text) override {
        return !m_answerNo && ForwardingView::confirm(title, text);
    }

    const std::vector<download::RecordedMessage>& messages() const { return m_messages; }
    const std::string& firstError() const { return m_firstError; }

  private:
    std::vector<download::RecordedMessage> m_messages;
    std::string m_firstError;
    bool m_answerNo = false;
};

// What the exports and prints of a run may ask ("Czy otworzyć stworzony plik?"): nobody is
// there to answer, so it is answered No without being shown. With `problemsOnly` their own
// notices ("Zapisano do: ") are held back too, which a batch would repeat for every producer.
class NoQuestions final : public UserInterface {
  public:
    explicit NoQuestions(UserInterface& out, bool problemsOnly = false)
        : m_out(out), m_problemsOnly(problemsOnly) {}

    void message(const std::string& title, const std::string& text, MessageIcon icon) override {
        if (!m_problemsOnly || icon == MessageIcon::Error || icon == MessageIcon::Warning)
            m_out.message(title, text, icon);
    }
    bool question(const std::string&, const std::string&) override { return false; }

  private:
    UserInterface& m_out;
    bool m_problemsOnly;
};

}  // namespace kv::runs
