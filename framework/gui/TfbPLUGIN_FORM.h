#pragma once

#include <QString>
#include <QToolBar>
#include <QVBoxLayout>
#include <functional>
#include <optional>

#include "framework/gui/TfbCOLOR_FORM.h"

class QShowEvent;

namespace kv {

class TSaveControler;

// Where a window whose frame is `frame` goes so that it lies wholly inside `area`: moved in, and
// cut to the area where it is larger unless `minimum` (the frame's least size) is larger still;
// a frame that does not fit keeps its top edge, and with it the title bar, inside, centred across.
QRect fitInside(const QRect& frame, const QRect& area, const QSize& minimum = {});
// Moves (and where needed shrinks) a top-level window so that its frame lies inside the available
// geometry of its screen; a maximized or full-screen window is left to the system.
void placeInsideScreen(QWidget& window);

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
    // The size is final only here, after every FormShow of the chain and the layout.
    void showEvent(QShowEvent* e) override;
    // A stored placement was taken: the window stays where it was, only brought inside the screen.
    void placementRestored() { m_centredAt.reset(); }

    QVBoxLayout* m_rootLayout = nullptr;
    QWidget* m_content = nullptr;

  private:
    int BF_UpdateCount = 0;
    QString m_storedCaption;
    bool m_captionInOwner = false;
    TSaveControler* m_mainSaveControler = nullptr;
    // Where the creation centred the window; a window still there at show is centred again for
    // the size it has then.
    std::optional<QPoint> m_centredAt;
};

}  // namespace kv
