/*
 * Colours input controls by whether a required value is present and keeps the list of those that
 * prevent saving. Set_Obow is the entry point: it picks the colours, adds the control to the list
 * or removes it, and sends WM_SET_SAVE to the owner window, which can then ask GetFieldsAreOK. The
 * list holds guarded pointers, so a destroyed control stops counting by itself.
 */
#include "framework/gui/TSaveControler.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "framework/gui/FwEvents.h"
#include "framework/gui/FwLook.h"

namespace kv {

TSaveControler::TSaveControler(QWidget* ownerWindow) : QObject(ownerWindow), m_owner(ownerWindow) {
    setObjectName(QStringLiteral("SaveControler1"));
}

bool TSaveControler::GetFieldsAreOK() const {
    return blockingCount() == 0;
}

bool TSaveControler::isBlocking(const QWidget* control) const {
    for (const auto& p : m_blocking)
        if (p && p.data() == control) return true;
    return false;
}

int TSaveControler::blockingCount() const {
    int n = 0;
    for (const auto& p : m_blocking)
        if (p) ++n;
    return n;
}

// `control` must not be null. The early return keeps one entry and one destroyed connection per
// control, however often it is reported.
void TSaveControler::addBlocking(QWidget* control) {
    if (isBlocking(control)) return;
    m_blocking.append(control);
    // A field that goes away no longer blocks; the window learns it at once.
    connect(control, &QObject::destroyed, this, [this] {
        // Qt clears guarded pointers before it emits destroyed, so the entry is already null here
        // and is found by that, not by its address.
        m_blocking.removeAll(QPointer<QWidget>());
        postFw(m_owner, WM_SET_SAVE);
    });
}

void TSaveControler::removeBlocking(QWidget* control) {
    // Runs backwards so that removing an entry does not shift those still to be visited. Null
    // entries are cleared along the way.
    for (qsizetype i = m_blocking.size() - 1; i >= 0; --i)
        if (!m_blocking[i] || m_blocking[i].data() == control) m_blocking.removeAt(i);
    // Without this, a control that is added again later would have two connections and notify the
    // window twice when destroyed.
    disconnect(control, &QObject::destroyed, this, nullptr);
}

bool TSaveControler::IsRealyReadOnly(const QWidget* control) {
    if (!control) return false;
    if (auto* e = qobject_cast<const QLineEdit*>(control)) return e->isReadOnly();
    if (auto* e = qobject_cast<const QAbstractSpinBox*>(control)) return e->isReadOnly();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(control)) return e->isReadOnly();
    if (auto* e = qobject_cast<const QTextEdit*>(control)) return e->isReadOnly();
    // A view counts as read-only only when it can be neither edited nor selected in; a table that
    // merely allows selecting rows is not.
    if (auto* v = qobject_cast<const QAbstractItemView*>(control))
        return v->editTriggers() == QAbstractItemView::NoEditTriggers &&
               v->selectionMode() == QAbstractItemView::NoSelection;
    return false;
}

// Does nothing when either object is null. An empty control gets the error colours if it is
// blocking or of kind otObow, even when read-only. An empty otControlEmpty that is not blocking
// gets the warning colours and does not prevent saving.
void TSaveControler::Set_Obow(QObject* layoutItem, QWidget* control, bool filled, bool readOnlyFlag,
                              bool blocking, TObowType kind) {
    if (!layoutItem || !control) return;
    const ObowColorSets sets = obowColorSets();
    const bool readOnly = readOnlyFlag || IsRealyReadOnly(control);
    const StateColors readOnlyColors{sets.readOnly, sets.readOnly, sets.readOnly, sets.readOnly};
    StateColors colors;
    if (!filled) {
        if (blocking || kind == TObowType::otObow)
            colors = sets.error;
        else if (kind == TObowType::otControlEmpty || kind == TObowType::otControlCanSave)
            colors = sets.warning;
        else
            colors = readOnly ? readOnlyColors : sets.normal;
    } else {
        colors = readOnly ? readOnlyColors : sets.normal;
    }
    // A radio group shows its state in the text; every other control in its background.
    const bool radioGroup = qobject_cast<QGroupBox*>(control) != nullptr;
    EditorLook::of(control)->setMarkColors(
        colors, radioGroup ? EditorLook::Target::Text : EditorLook::Target::Background);

    // The same condition as for the error colours above; keep the two in step, or a control could
    // prevent saving without showing it.
    if (!filled && (blocking || kind == TObowType::otObow))
        addBlocking(control);
    else
        removeBlocking(control);
    postFw(m_owner, WM_SET_SAVE);
}

}  // namespace kv
