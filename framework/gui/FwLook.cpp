/*
 * Converts skin colours and the skin font to Qt types, tints editors by state through their
 * palettes, and shows message boxes that a hook can replace. An EditorLook is a child of its
 * editor and filters its events; both setters and the hover, focus and enabled events end in
 * apply(), which asks currentColor() for the colour and sets a new palette. That palette starts
 * from the one saved when the look was created, so earlier tints never build up.
 */
#include "framework/gui/FwLook.h"

#include <QEvent>
#include <QWidget>

namespace kv {

QColor toQColor(KColor c) {
    const KColor r = ResolveColor(c);
    return QColor(r.r, r.g, r.b);
}

// The initialiser is positional: normal, focused, disabled, hot. All four are QColor, so a changed
// order would still compile and show wrong colours.
StateColors toStateColors(const EditorStateColors& c) {
    return {toQColor(c.normal), toQColor(c.focused), toQColor(c.disabled), toQColor(c.hot)};
}

ObowColorSets obowColorSets() {
    ObowColorSets s;
    s.error = toStateColors(KColors.errorColors);
    s.warning = toStateColors(KColors.warningColors);
    s.normal = toStateColors(KColors.normalColors);
    // The light 3-D colour of the classic desktop, which read-only fields have always shown.
    s.readOnly = QColor(227, 227, 227);
    return s;
}

QFont editorFont() {
    QFont f(qs(KColors.fontName));
    // Qt accepts only positive point sizes; for zero or less the font keeps Qt's default size.
    if (KColors.fontSize > 0) f.setPointSize(KColors.fontSize);
    return f;
}

namespace {
const char* const kLookName = "kvEditorLook";
}

EditorLook::EditorLook(QWidget* editor) : QObject(editor), m_editor(editor), m_original(editor->palette()) {
    setObjectName(QString::fromLatin1(kLookName));
    editor->installEventFilter(this);
    // The pointer may already be over the editor, in which case no Enter event follows to set the
    // flag.
    m_hovered = editor->underMouse();
}

EditorLook* EditorLook::of(QWidget* editor) {
    if (EditorLook* look = find(editor)) return look;
    return new EditorLook(editor);
}

EditorLook* EditorLook::find(const QWidget* editor) {
    // Only direct children are searched, so the look of an editor nested inside this one is not
    // taken for its own.
    if (!editor) return nullptr;
    return editor->findChild<EditorLook*>(QString::fromLatin1(kLookName), Qt::FindDirectChildrenOnly);
}

void EditorLook::setSkinColors(std::optional<QColor> normal, QColor focused, QColor hot,
                               std::optional<QColor> disabledText) {
    m_hasSkin = true;
    m_skinNormal = normal;
    m_skinFocused = focused;
    m_skinHot = hot;
    m_disabledText = disabledText;
    apply();
}

void EditorLook::setMarkColors(const StateColors& colors, Target target) {
    m_mark = colors;
    m_target = target;
    apply();
}

// Disabled beats focused and focused beats hot: a marked field with both focus and pointer shows
// the focused colour. The mark hides the skin completely; a skin without a normal colour falls
// through to the original palette at rest.
QColor EditorLook::currentColor() const {
    const bool enabled = m_editor->isEnabled();
    const bool focused = m_editor->hasFocus();
    if (m_mark) {
        if (!enabled) return m_mark->disabled;
        if (focused) return m_mark->focused;
        if (m_hovered) return m_mark->hot;
        return m_mark->normal;
    }
    const QPalette::ColorRole role = m_target == Target::Text ? QPalette::WindowText : QPalette::Base;
    if (m_hasSkin && enabled) {
        if (focused) return m_skinFocused;
        if (m_hovered) return m_skinHot;
        if (m_skinNormal) return *m_skinNormal;
    }
    return m_original.color(enabled ? QPalette::Active : QPalette::Disabled, role);
}

void EditorLook::apply() {
    QPalette p = m_original;
    const QColor c = currentColor();
    const QPalette::ColorRole role = m_target == Target::Text ? QPalette::WindowText : QPalette::Base;
    // The state is already decided in c, so the groups get the same colour and an inactive window
    // does not change the tint.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Unmarked, a disabled editor keeps the palette's disabled ground.
        const bool disabledGround = group == QPalette::Disabled && !m_mark && m_target == Target::Background;
        p.setColor(group, role, disabledGround ? m_original.color(QPalette::Disabled, role) : c);
        if (m_target == Target::Text) p.setColor(group, QPalette::ButtonText, c);
        if (m_disabledText && group == QPalette::Disabled) p.setColor(group, QPalette::Text, *m_disabledText);
    }
    m_editor->setPalette(p);
}

bool EditorLook::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor) {
        switch (event->type()) {
            case QEvent::Enter:
                m_hovered = true;
                apply();
                break;
            case QEvent::Leave:
                m_hovered = false;
                apply();
                break;
            case QEvent::FocusIn:
            case QEvent::FocusOut:
            case QEvent::EnabledChange:
                apply();
                break;
            default:
                break;
        }
    }
    // The base filter returns false, so the editor still handles the event itself. The palette
    // change made by apply() sends no event type listed above, so it does not re-enter.
    return QObject::eventFilter(watched, event);
}

namespace {
MessageBoxHook& hookRef() {
    static MessageBoxHook hook;
    return hook;
}
}  // namespace

MessageBoxHook setMessageBoxHook(MessageBoxHook hook) {
    // A moved-from std::function has an unspecified value, so the next line must assign the stored
    // hook before anyone reads it.
    MessageBoxHook previous = std::move(hookRef());
    hookRef() = std::move(hook);
    return previous;
}

QMessageBox::StandardButton fwMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                         const QString& text, QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) {
    // The hook replaces the box entirely and is not told the default button.
    if (hookRef()) return hookRef()(parent, icon, title, text, buttons);
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace kv
