#pragma once

#include <string>

namespace kv {

enum class MessageIcon { None, Information, Warning, Error, Question };

// How the core speaks to the user. The windows show message boxes and the status bar, the
// command line writes to standard error, tests record. No core routine opens a window itself.
class UserInterface {
  public:
    virtual ~UserInterface() = default;

    // A modal message box with a title and an icon.
    virtual void message(const std::string& title, const std::string& text, MessageIcon icon) = 0;
    // A Yes/No question; true for Yes.
    virtual bool question(const std::string& title, const std::string& text) = 0;
    // A Yes/No question before a step that cannot be taken back: No is the default answer.
    virtual bool confirm(const std::string& title, const std::string& text) { return question(title, text); }
    // The status text of the current command.
    virtual void status(const std::string& /*text*/) {}
};

}  // namespace kv
