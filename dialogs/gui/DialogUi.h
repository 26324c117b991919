#pragma once

#include <QPointer>
#include <QWidget>

#include "UserInterface.h"

namespace kv {

// The core's questions and messages as the framework's message boxes over one window.
class DialogUi final : public UserInterface {
  public:
    explicit DialogUi(QWidget* parent) : m_parent(parent) {}
    void message(const std::string& title, const std::string& text, MessageIcon icon) override;
    bool question(const std::string& title, const std::string& text) override;

  private:
    QPointer<QWidget> m_parent;
};

}  // namespace kv
