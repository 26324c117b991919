/*
 * Turns a line edit into a field that tells the window's save controller whether it is filled.
 * OS_Action is the hub: the setters, the binding and WM_SPR_OBOW all lead to it, it takes a
 * verdict from checkField and hands that to Set_Obow. Text changes go the longer way, through a
 * message to the window and back.
 */
#include "framework/gui/TcxObowTextEdit.h"

#include "framework/gui/FwEvents.h"

namespace kv {

TcxObowTextEdit::TcxObowTextEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this] {
        // Posted, so the window re-checks the field after every handler of this change ran.
        if (QWidget* w = window(); w && w != this) postFw(w, WM_SEND_SPR_OBOW, this);
    });
}

void TcxObowTextEdit::setMoje_PoleJestOK(TPoleJestOKEvent check) {
    m_poleJestOK = std::move(check);
    OS_Action();
}

void TcxObowTextEdit::SetMoje_ReadOnly(bool value) {
    m_mojeReadOnly = value;
    OS_Action();
}

void TcxObowTextEdit::SetMoje_Obowiazk(TObowType value) {
    m_kind = value;
    OS_Action();
}

// An own check replaces the rule of the kind entirely, even for otNone and otControlOverrideOK. If
// it fails, blocking is true except for otControlCanSave. Without one, blocking stays false even
// for an empty otObow field, and Set_Obow receives the kind beside it.
TcxObowTextEdit::FieldCheck TcxObowTextEdit::checkField() {
    FieldCheck r;
    if (m_poleJestOK) {
        r.blocking = m_kind != TObowType::otControlCanSave;
        bool aResult = true;
        m_poleJestOK(this, aResult);
        r.filled = aResult;
        return r;
    }
    r.blocking = false;
    if (m_kind == TObowType::otNone || m_kind == TObowType::otControlOverrideOK)
        r.filled = true;
    else
        r.filled = !text().isEmpty();
    return r;
}

void TcxObowTextEdit::OS_Action() {
    // Only a field hidden on purpose is skipped; one whose window is not shown yet still counts.
    if ((isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide)) || !m_saveControler) return;
    const FieldCheck c = checkField();
    if (c.filled)
        m_saveControler->Set_Obow(m_layoutItem, this, true, m_mojeReadOnly, false, m_kind);
    else
        m_saveControler->Set_Obow(m_layoutItem, this, false, m_mojeReadOnly, c.blocking, m_kind);
}

void TcxObowTextEdit::bind(TSaveControler* controller, QObject* layoutItem) {
    m_saveControler = controller;
    m_layoutItem = layoutItem;
    OS_Action();
}

bool TcxObowTextEdit::event(QEvent* e) {
    if (FwEvent* fe = asFwEvent(e)) {
        switch (fe->message()) {
            // The two binding messages only store their pointer; the marking follows with
            // WM_SPR_OBOW.
            case WM_SET_SC:
                m_saveControler = qobject_cast<TSaveControler*>(fe->param());
                return true;
            case WM_SET_LIC:
                m_layoutItem = fe->param();
                return true;
            case WM_SPR_OBOW:
                OS_Action();
                return true;
            default:
                break;
        }
    }
    return QLineEdit::event(e);
}

}  // namespace kv
