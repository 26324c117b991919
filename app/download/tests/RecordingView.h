#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/core/ResultTables.h"
#include "app/download/DownloadView.h"
#include "app/download/ResultJson.h"

namespace kv::download::test {

// Records what the core tells its view, and checks on the way that the command's steps never
// run past the number planned. The herd's steps stop at their plan as a window's bar does (the
// usage change plans 5 and takes two per animal without starting again); herdOverruns counts
// the steps it swallowed.
class RecordingView : public DownloadView {
  public:
    struct Count {
        int done = 0;
        int planned = 0;
    };

    // Answer of the next questions.
    bool answer = true;

    std::vector<RecordedMessage> messages;
    std::vector<std::string> questions;
    std::vector<std::string> confirmations;  // "title: text" of each question with No as default
    bool confirmAnswer = true;
    std::vector<std::string> statuses;
    std::vector<std::string> herdsStarted;
    // The herd each slot holds for the view: given by herdListed, taken by herdCleared.
    std::array<std::string, core::HerdSlotCount> slotHerd{};
    // A herd was listed since the total was last cleared: the total has something to show.
    bool totalListed = false;
    std::vector<std::string> herdsRefused;
    int resultsReady = 0;
    std::vector<std::string> loaded;
    std::vector<std::string> errors;  // the error log, warnings included
    std::vector<std::string> warnings;
    bool running = false;  // between commandStarted and commandFinished
    bool tablesInUse = false;
    Count steps, herdSteps;
    int herdFullCount = 0;  // how often the herd's steps reached their plan
    int herdOverruns = 0;   // herd steps past the plan
    TDateTime takenStateDate = NoDate, takenWelfareDate = NoDate;

    void message(const std::string& title, const std::string& text, MessageIcon icon) override {
        messages.push_back({title, text, icon});
    }
    bool question(const std::string& title, const std::string& text) override {
        questions.push_back(title + ": " + text);
        return answer;
    }
    bool confirm(const std::string& title, const std::string& text) override {
        confirmations.push_back(title + ": " + text);
        return confirmAnswer;
    }
    void status(const std::string& text) override { statuses.push_back(text); }

    void commandStarted(Command) override {
        EXPECT_FALSE(running) << "a command started inside another";
        running = true;
        restartCounts();
    }
    void commandFinished(Command) override {
        EXPECT_TRUE(running) << "a command finished that did not start";
        running = false;
    }
    void loggedIn() override { restartCounts(); }
    void resultReady() override { ++resultsReady; }
    void stepsPlanned(int planned) override { steps.planned = planned; }
    void stepDone() override {
        ++steps.done;
        EXPECT_LE(steps.done, steps.planned) << "steps of the command";
    }
    void stageStarted() override { steps.done = herdSteps.done = 0; }
    void herdCleared(int slot, const std::string&) override {
        slotHerd.at(static_cast<size_t>(slot)).clear();
        if (slot == 0) totalListed = false;
    }
    void herdStarted(const std::string& herdCode) override { herdsStarted.push_back(herdCode); }
    void herdListed(int slot, const std::string& herdCode, int animals) override {
        if (slot > 0) slotHerd.at(static_cast<size_t>(slot)) = herdCode;
        totalListed = true;
        herdSteps = {0, animals};
    }
    void herdStepsPlanned(int planned) override { herdSteps.planned = planned; }
    void herdStepDone() override {
        if (herdSteps.done >= herdSteps.planned) {
            ++herdOverruns;
            return;
        }
        if (++herdSteps.done == herdSteps.planned) ++herdFullCount;
    }
    void herdRead() override { herdSteps.done = 0; }
    void herdRefused(const std::string& herdCode) override { herdsRefused.push_back(herdCode); }
    void tablesBusy(bool busy) override { tablesInUse = busy; }
    void answerLogged(const std::string& text) override { loaded.push_back(text); }
    void errorLogged(const std::string& line) override { errors.push_back(line); }
    void warningLogged(const std::string& line) override {
        errors.push_back(line);
        warnings.push_back(line);
    }
    void logsCleared() override {
        loaded.clear();
        errors.clear();
        warnings.clear();
    }
    void datesTaken(TDateTime stateDate, TDateTime welfareDate) override {
        takenStateDate = stateDate;
        takenWelfareDate = welfareDate;
    }

    std::vector<std::string> messageTexts() const {
        std::vector<std::string> out;
        for (const auto& m : messages) out.push_back(m.title + " " + m.text);
        return out;
    }

  private:
    void restartCounts() {
        steps = {};
        herdSteps.done = 0;
    }
};

}  // namespace kv::download::test
