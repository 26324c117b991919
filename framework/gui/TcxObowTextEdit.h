#pragma once

#include <QLineEdit>
#include <QPointer>
#include <functional>

#include "framework/gui/TSaveControler.h"

namespace kv {

// The field's own check: `aResult` comes in true and goes out true when the field is filled.
using TPoleJestOKEvent = std::function<void(QObject* sender, bool& aResult)>;

// A single-line text editor that marks itself as a mandatory field. The window binds it to its
// save controller and layout item after creation (WM_SET_SC, WM_SET_LIC, then WM_SPR_OBOW);
// until both are there it marks nothing. Every text change posts WM_SEND_SPR_OBOW to the
// window, which posts WM_SPR_OBOW back, so the marking and the window's accept command follow
// the text one pass of the event loop later.
class TcxObowTextEdit : public QLineEdit, public IObowControl {
    Q_OBJECT
  public:
    explicit TcxObowTextEdit(QWidget* parent = nullptr);

    TObowType Moje_Obowiazk() const { return m_kind; }
    void setMoje_Obowiazk(TObowType kind) { SetMoje_Obowiazk(kind); }
    const TPoleJestOKEvent& Moje_PoleJestOK() const { return m_poleJestOK; }
    // Replaces the empty-text test; an empty function restores it.
    void setMoje_PoleJestOK(TPoleJestOKEvent check);

    // IObowControl
    bool GetMoje_ReadOnly() const override { return m_mojeReadOnly; }
    TObowType GetMoje_Obowiazk() const override { return m_kind; }
    void SetMoje_ReadOnly(bool value) override;
    void SetMoje_Obowiazk(TObowType value) override;
    void OS_Action() override;

    struct FieldCheck {
        bool filled = true;
        bool blocking = false;
    };
    FieldCheck checkField();

    TSaveControler* saveControler() const { return m_saveControler; }
    QObject* layoutItem() const { return m_layoutItem; }
    // What the window's binding does; for editors created after the window.
    void bind(TSaveControler* controller, QObject* layoutItem);

  protected:
    bool event(QEvent* e) override;

  private:
    TObowType m_kind = TObowType::otNone;
    TPoleJestOKEvent m_poleJestOK;
    bool m_mojeReadOnly = false;
    QPointer<TSaveControler> m_saveControler;
    QPointer<QObject> m_layoutItem;
};

}  // namespace kv
