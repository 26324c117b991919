#pragma once

#include <QString>
#include <QToolBar>
#include <QVBoxLayout>
#include <functional>

#include "framework/gui/TfbCOLOR_FORM.h"

namespace kv {

class TSaveControler;

// Adds the window's content area and status-bar slot, nested update counting, the stored
// caption and the caption shown in the owner.
//
// Layout, top to bottom: contentArea(), then what the derived classes add (the bottom panel
// of TfbFORM, the status bar of TfbGET). Put your widgets into contentArea().
class TfbPLUGIN_FORM : public TfbCOLOR_FORM {
    Q_OBJECT
  public:
    explicit TfbPLUGIN_FORM(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    QWidget* contentArea() const { return m_content; }
    QVBoxLayout* rootLayout() const { return m_rootLayout; }

    void BF_BeginUpdate();
    // Shows the internal-error box when the count drops below zero (the count stays negative).
    void BF_EndUpdate();
    bool BF_IsUpdating() const { return BF_UpdateCount != 0; }
    int updateCount() const { return BF_UpdateCount; }

    QString Get_Caption() const { return m_storedCaption; }
    // Sets the caption; with the caption shown in the owner, the owner's caption becomes its
    // stored caption + " [" + this caption + "]".
    virtual void Set_Caption(const QString& caption);
    void Set_SetOwnerCaption();

    virtual void REFRESH_SUB_LEVELS() {}
    virtual void Create_MainRibbon() {}
    virtual void Create_MainRibbonStatusBar() {}
    virtual TSaveControler* SetMainSaveControler() { return nullptr; }
    TSaveControler* mainSaveControler() const { return m_mainSaveControler; }

    int pdpvWITH_ID_KNTRH_MSTR = 0;
    int pdpvSTART_WITH_LIC_OWNER_ID_KNTRH_MSTR = 0;
    int pdpvDONT_SHOW_CURRENT_ID_KNTRH_MSTR = 0;
    // Raised after every show.
    std::function<void()> HPDEVShow;

    // The bar hosted by the status bar of TfbGET; hidden elsewhere.
    QToolBar* BarMainStatusBar = nullptr;

  protected:
    void FormCreate() override;
    void FormShow() override;
    bool fwEvent(FwEvent* e) override;

    QVBoxLayout* m_rootLayout = nullptr;
    QWidget* m_content = nullptr;

  private:
    int BF_UpdateCount = 0;
    QString m_storedCaption;
    bool m_captionInOwner = false;
    TSaveControler* m_mainSaveControler = nullptr;
};

}  // namespace kv
