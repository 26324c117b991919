#pragma once

#include <deque>
#include <string>
#include <vector>

#include "framework/core/UserInterface.h"

namespace kv::test {

// Records every message and question; questions are answered from a script (No when it runs out).
class RecordingUi : public UserInterface {
  public:
    struct Entry {
        std::string kind;  // "message", "question" or "confirm" (a question answered No by default)
        std::string title;
        std::string text;
        MessageIcon icon = MessageIcon::None;
    };

    void message(const std::string& title, const std::string& text, MessageIcon icon) override {
        log.push_back({"message", title, text, icon});
    }
    bool question(const std::string& title, const std::string& text) override {
        log.push_back({"question", title, text, MessageIcon::Question});
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }

    bool confirm(const std::string& title, const std::string& text) override {
        const bool a = question(title, text);
        log.back().kind = "confirm";
        return a;
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (const Entry& e : log) t.push_back(e.text);
        return t;
    }

    std::deque<bool> answers;
    std::vector<Entry> log;
};

}  // namespace kv::test
