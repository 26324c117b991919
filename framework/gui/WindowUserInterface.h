#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "framework/core/UserInterface.h"

namespace kv {

// How the core speaks to the user from a window: modal message boxes owned by the window (through
// fwMessageBox, so tests can record them), Yes/No questions, and the status text handed to the
// window's status bar.
class WindowUserInterface : public UserInterface {
  public:
    explicit WindowUserInterface(QWidget* owner = nullptr,
                                 std::function<void(const QString&)> statusSink = {})
        : m_owner(owner), m_statusSink(std::move(statusSink)) {}

    void message(const std::string& title, const std::string& text, MessageIcon icon) override;
    bool question(const std::string& title, const std::string& text) override;
    bool confirm(const std::string& title, const std::string& text) override;
    // Also repaints and serves pending events, user input excepted, so the window stays
    // painted through a long command.
    void status(const std::string& text) override;

  private:
    QPointer<QWidget> m_owner;
    std::function<void(const QString&)> m_statusSink;
};

}  // namespace kv
