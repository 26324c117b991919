#pragma once

#include <deque>
#include <string>
#include <vector>

#include "framework/core/UserInterface.h"

namespace kv::test {

// Records every message and question; questions are answered from a script, then by `answer`
// (No unless a test says otherwise). Header only: any test may use it, with or without the
// stand-in.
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
        messages.push_back(log.back());
    }
    bool question(const std::string& title, const std::string& text) override {
        log.push_back({"question", title, text, MessageIcon::Question});
        questions.push_back(title + "|" + text);
        if (answers.empty()) return answer;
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
    bool answer = false;
    std::vector<Entry> log;
    std::vector<Entry> messages;         // the messages alone
    std::vector<std::string> questions;  // "title|text" of each question and confirmation
};

}  // namespace kv::test
