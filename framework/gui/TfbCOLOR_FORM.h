#pragma once

#include <QAction>
#include <QDialog>
#include <QStatusBar>

#include "framework/gui/FwEvents.h"

namespace kv {

// The root of every framework window. A window is a QDialog so that it can run modally and
// return OK or cancel; a main window simply shows it.
//
// Creation and show run as chains of virtual handlers: a derived window overrides FormCreate /
// FormShow / FormClose and calls the inherited handler first. FormCreate runs once, before the
// window is first shown (or when ensureCreated() is called), so widgets made in the derived
// constructor are already there. FormShow runs before every show.
//
// Derived classes need Q_OBJECT: the class name names the window's stored placement.
class TfbCOLOR_FORM : public QDialog {
    Q_OBJECT
  public:
    explicit TfbCOLOR_FORM(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~TfbCOLOR_FORM() override;

    // Runs the creation chain unless it already ran.
    void ensureCreated();
    bool isCreated() const { return m_created; }

    // The window's component name: its objectName, or the class name without the leading "T".
    QString componentName() const;
    // The most derived class name without its namespace ("TfbGET").
    QString className() const;

    // Lifts the window above the others without moving or resizing it.
    virtual void DO_WMFORM_MOVE_TOP();

    QAction* acZamknij = nullptr;             // Esc: close the window
    QAction* acBringToFront = nullptr;        // Ctrl+T: name of the active window
    QStatusBar* dxStatusBar_Extra = nullptr;  // hidden

    void setVisible(bool visible) override;

  protected:
    virtual void FormCreate();
    virtual void FormShow();
    virtual void FormClose();
    // A framework notification; return true when handled. Derived windows call the inherited
    // handler for numbers they do not handle.
    virtual bool fwEvent(FwEvent* e);

    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

    // Skin colours and fonts on every control of the window (the show step of this class), or
    // on the controls under one widget that was built after the window had been shown.
    void applyControlLooks();
    void applyControlLooks(QWidget& under);

    // Set by Do_ZapiszIZamknij: the close that follows returns OK.
    bool m_closeWithOk = false;

  private:
    void runClose();

    bool m_created = false;
    bool m_creating = false;
    bool m_closeRan = false;
};

}  // namespace kv
