#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/download/DownloadView.h"
#include "app/download/ResultJson.h"
#include "app/core/ResultTables.h"

namespace kv::download::test {

// Keeps what a window would show after each call, and checks on the way that the overall
// progress bar never runs past its maximum. The herd bar stops at its maximum as the window's
// does (the usage change steps it twice per animal against a maximum of 5); herdOverruns counts
// the steps it swallowed.
class RecordingView : public DownloadView {
  public:
    struct BarState {
        int position = 0;
        int maximum = 0;
    };

    // Answer of the next questions.
    bool answer = true;

    std::vector<RecordedMessage> messages;
    std::vector<std::string> questions;
    std::vector<std::string> confirmations;  // "title: text" of each question with No as default
    bool confirmAnswer = true;
    std::vector<std::string> statuses;
    std::vector<std::string> herdTexts;
    std::array<bool, HerdSlotCount> tabVisible{};
    std::array<std::string, HerdSlotCount> tabCaption{};
    std::vector<Page> pages;
    std::vector<std::string> loaded;
    std::vector<std::string> errors;
    bool errorGroup = false;
    bool loading = false;
    bool gridsFrozen = false;
    BarState overall, herd;
    int herdBarFullCount = 0;  // how often the herd bar reached its maximum
    int herdOverruns = 0;      // steps of the herd bar at its maximum
    TDateTime shownStateDate = NoDate, shownWelfareDate = NoDate;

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
    void herdPanel(const std::string& text) override { herdTexts.push_back(text); }
    void progressMaximum(Bar bar, int maximum) override { state(bar).maximum = maximum; }
    void progressPosition(Bar bar, int position) override { state(bar).position = position; }
    void progressStep(Bar bar) override {
        BarState& s = state(bar);
        if (bar == Bar::Herd) {
            if (s.position >= s.maximum) {
                ++herdOverruns;
                return;
            }
            if (++s.position == s.maximum) ++herdBarFullCount;
            return;
        }
        ++s.position;
        EXPECT_LE(s.position, s.maximum) << "overall progress bar";
    }
    void loadingLayout(bool) override { loading = true; }
    void idleLayout() override { loading = false; }
    void gridsSuspended(bool suspended) override { gridsFrozen = suspended; }
    void slotTabCaption(int slot, const std::string& caption) override { tabCaption.at(slot) = caption; }
    void slotTabVisible(int slot, bool visible) override { tabVisible.at(slot) = visible; }
    void activePage(Page page) override { pages.push_back(page); }
    void loadedAppend(const std::string& text) override { loaded.push_back(text); }
    void errorsAppend(const std::string& line) override { errors.push_back(line); }
    void memosCleared() override {
        loaded.clear();
        errors.clear();
    }
    void errorGroupVisible(bool visible) override { errorGroup = visible; }
    void dateFields(TDateTime stateDate, TDateTime welfareDate) override {
        shownStateDate = stateDate;
        shownWelfareDate = welfareDate;
    }

    std::vector<std::string> messageTexts() const {
        std::vector<std::string> out;
        for (const auto& m : messages) out.push_back(m.title + " " + m.text);
        return out;
    }

  private:
    BarState& state(Bar bar) { return bar == Bar::Overall ? overall : herd; }
};

}  // namespace kv::download::test
