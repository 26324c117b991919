/*
 * Turns the core's messages and questions into modal answers from fwMessageBox, mapping the core's
 * icon kinds to Qt's on the way.
 */
#include "DialogUi.h"

#include "FwLook.h"

namespace kv {

namespace {
QMessageBox::Icon boxIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::None:
            break;
    }
    // Reached for None and for a value the switch does not list.
    return QMessageBox::NoIcon;
}
}  // namespace

void DialogUi::message(const std::string& title, const std::string& text, MessageIcon icon) {
    fwMessageBox(m_parent, boxIcon(icon), qs(title), qs(text), QMessageBox::Ok);
}

// A result other than Yes counts as a refusal.
bool DialogUi::question(const std::string& title, const std::string& text) {
    return fwMessageBox(m_parent, QMessageBox::Question, qs(title), qs(text),
                        QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace kv
