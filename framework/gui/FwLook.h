#pragma once

#include <QColor>
#include <QFont>
#include <QMessageBox>
#include <QObject>
#include <QPalette>
#include <QString>
#include <functional>
#include <optional>

#include "framework/core/Skins.h"
#include "framework/gui/QtText.h"

class QWidget;

namespace kv {

QColor toQColor(KColor c);

// The colours of one editor in its four states.
struct StateColors {
    QColor normal, focused, disabled, hot;
    friend bool operator==(const StateColors&, const StateColors&) = default;
};
StateColors toStateColors(const EditorStateColors& c);

// The colour sets of mandatory-field marking, from the skin's colours.
struct ObowColorSets {
    StateColors error, warning, normal;
    QColor readOnly;  // one colour for every state
};
ObowColorSets obowColorSets();

// The editor font of the skin ("Tahoma" at the configured size).
QFont editorFont();

// Paints an editor's background by state (normal, focused, disabled, hot) through its palette,
// which Fusion honours. Two layers: the skin's colours given when a window is shown, and the
// marking of a mandatory field, which wins over them while set.
class EditorLook final : public QObject {
    Q_OBJECT
  public:
    enum class Target { Background, Text };

    // The look attached to `editor`, created on first use.
    static EditorLook* of(QWidget* editor);
    // The look attached to `editor`, or null when it has none.
    static EditorLook* find(const QWidget* editor);

    void setSkinColors(std::optional<QColor> normal, QColor focused, QColor hot,
                       std::optional<QColor> disabledText);
    void setMarkColors(const StateColors& colors, Target target = Target::Background);
    std::optional<StateColors> markColors() const { return m_mark; }

    // The colour the editor shows right now for its state.
    QColor currentColor() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit EditorLook(QWidget* editor);
    void apply();

    QWidget* m_editor;
    QPalette m_original;
    bool m_hasSkin = false;
    std::optional<QColor> m_skinNormal, m_disabledText;
    QColor m_skinFocused, m_skinHot;
    std::optional<StateColors> m_mark;
    Target m_target = Target::Background;
    bool m_hovered = false;
};

// Every message box of the framework windows goes through here, so tests can record them.
using MessageBoxHook =
    std::function<QMessageBox::StandardButton(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                              const QString& text, QMessageBox::StandardButtons buttons)>;
// Installs a hook (an empty one restores the real boxes) and returns the previous one.
MessageBoxHook setMessageBoxHook(MessageBoxHook hook);
QMessageBox::StandardButton fwMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                         const QString& text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

}  // namespace kv
