#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kv {

// Mandatory kind of an input field.
enum class TObowType {
    otNone,               // never marked
    otObow,               // empty marks an error and blocks saving
    otControlEmpty,       // empty marks a warning; saving stays allowed
    otControlCanSave,     // as otControlEmpty; a failed own check only warns
    otControlOverrideOK,  // always counts as filled
};

// What the validated editors implement; the window and the save controller speak to them
// through it.
class IObowControl {
  public:
    virtual ~IObowControl() = default;
    virtual bool GetMoje_ReadOnly() const = 0;
    virtual TObowType GetMoje_Obowiazk() const = 0;
    virtual void SetMoje_ReadOnly(bool value) = 0;       // re-evaluates
    virtual void SetMoje_Obowiazk(TObowType value) = 0;  // re-evaluates
    virtual void OS_Action() = 0;                        // re-evaluate now
};

// The set of fields that currently block saving in one window. Every change posts
// WM_SET_SAVE to the owner window, which then enables or disables its save commands.
class TSaveControler final : public QObject {
    Q_OBJECT
  public:
    // `ownerWindow` receives WM_SET_SAVE; it also owns the controller.
    explicit TSaveControler(QWidget* ownerWindow);

    bool GetFieldsAreOK() const;
    bool isBlocking(const QWidget* control) const;
    int blockingCount() const;

    // Colours `control` for its state and updates the blocking set. `layoutItem` is the cell
    // that holds the control; without one nothing happens.
    void Set_Obow(QObject* layoutItem, QWidget* control, bool filled, bool readOnlyFlag, bool blocking,
                  TObowType kind);

    // Read-only editors, text fields and item views that the user cannot change.
    static bool IsRealyReadOnly(const QWidget* control);

    QWidget* ownerWindow() const { return m_owner; }

  private:
    void addBlocking(QWidget* control);
    void removeBlocking(QWidget* control);

    QPointer<QWidget> m_owner;
    QList<QPointer<QWidget>> m_blocking;
};

}  // namespace kv
