#pragma once

#include <QLabel>
#include <QStatusBar>

#include "framework/gui/TfbFORM.h"

namespace kv {

// The dialog flavour: the bottom panel visible with "&Akceptuj" and the cancel button, the
// status bar with the program version, every validated editor bound to the save controller.
//
// To make a dialog: derive (with Q_OBJECT), build your widgets in contentArea() in the
// constructor, override Do_ZapiszIZamknij if accepting needs a check, and run it with exec():
// QDialog::Accepted after "&Akceptuj", Rejected after the cancel button, Esc or closing.
class TfbGET : public TfbFORM {
    Q_OBJECT
  public:
    explicit TfbGET(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // Four panels: text 50 px, text 135 px ("Wer. prog. " and the version), text taking the rest,
    // and the panel hosting BarMainStatusBar.
    QStatusBar* ribbonStatusBar() const { return m_statusBar; }
    QLabel* statusPanel(int index) const;

    virtual bool Action_Wybor_Set() { return true; }
    virtual void Action_Wybor_Get() {}

    void Create_MainRibbon() override;
    void Create_MainRibbonStatusBar() override;

  protected:
    void FormCreate() override;
    bool fwEvent(FwEvent* e) override;

  private:
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_panels[3] = {nullptr, nullptr, nullptr};
};

}  // namespace kv
