/*
 * Puts the core's messages, questions and status texts on screen through Qt. The three box methods
 * hand m_owner and the converted strings to fwMessageBox, and the two that ask reduce its result
 * to a bool.
 */
#include "framework/gui/WindowUserInterface.h"

#include <QCoreApplication>

#include "framework/gui/FwLook.h"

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
        // None shares the NoIcon return below with values outside the enumeration.
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}
}  // namespace

void WindowUserInterface::message(const std::string& title, const std::string& text, MessageIcon icon) {
    fwMessageBox(m_owner, boxIcon(icon), qs(title), qs(text));
}

bool WindowUserInterface::question(const std::string& title, const std::string& text) {
    return fwMessageBox(m_owner, QMessageBox::Question, qs(title), qs(text),
                        QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool WindowUserInterface::confirm(const std::string& title, const std::string& text) {
    // The extra No argument is the sole difference from question; a result other than Yes gives
    // false.
    return fwMessageBox(m_owner, QMessageBox::Question, qs(title), qs(text),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void WindowUserInterface::status(const std::string& text) {
    if (m_statusSink) m_statusSink(qs(text));
    // The sink runs first so this pass can paint its text. Timers and queued calls may run here
    // too, before status returns.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace kv
