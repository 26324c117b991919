#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

namespace kv {

// The framework's notifications between windows and editors. Each is a posted event of type
// QEvent::User + N, so every step runs after the event that caused it. The numbers are fixed
// here and nowhere else.
enum FwMessage : int {
    WM_SEND_SPR_OBOW = 1,                // to a window: re-check the editor given as parameter
    WM_SET_SAVE = 11,                    // to a window: save state from its save controller
    WM_SPR_OBOW = 12,                    // to an editor: re-check its mandatory state
    WM_SET_LIC = 13,                     // to an editor: its layout item (parameter)
    WM_SET_SC = 14,                      // to an editor: its save controller (parameter)
    WM_EDITOR_READY = 15,                // to an editor: binding finished (validated editors ignore it)
    WM_FORM_REFRESH_SUB_LEVELS = 111,    // to a window: refresh, then pass on to the owner
    WM_FORM_REFRESH_REOPEN_QUERY = 116,  // to a window: ReOpenQuery
    WM_FORM_MOVE_TOP = 122,              // to a window: lift it above the others
    WM_FORM_BringToFront = 124,          // to a window: show its name and bring it to the front
    WM_FORM_ActiveControl = 125,         // to a window: focus the control given as parameter
};

constexpr QEvent::Type fwEventType(int message) {
    return static_cast<QEvent::Type>(QEvent::User + message);
}

class FwEvent final : public QEvent {
  public:
    explicit FwEvent(int message, QObject* param = nullptr)
        : QEvent(fwEventType(message)), m_message(message), m_param(param) {}
    int message() const { return m_message; }
    // Null when the parameter was destroyed before the event arrived.
    QObject* param() const { return m_param.data(); }

  private:
    int m_message;
    QPointer<QObject> m_param;
};

// The framework event `e` is, or null for any other event (other QEvent::User + N events included).
inline FwEvent* asFwEvent(QEvent* e) {
    return static_cast<int>(e->type()) > QEvent::User ? dynamic_cast<FwEvent*>(e) : nullptr;
}

inline void postFw(QObject* receiver, int message, QObject* param = nullptr) {
    if (receiver) QCoreApplication::postEvent(receiver, new FwEvent(message, param));
}

inline bool sendFw(QObject* receiver, int message, QObject* param = nullptr) {
    if (!receiver) return false;
    FwEvent e(message, param);
    return QCoreApplication::sendEvent(receiver, &e);
}

}  // namespace kv
