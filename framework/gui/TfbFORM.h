#pragma once

#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "framework/gui/AppRegStorage.h"
#include "framework/gui/TfbPLUGIN_FORM.h"

namespace kv {

class TSaveControler;

// Adds the save actions, the bottom panel with accept and cancel, the stored placement and the
// save controller that mandatory fields report to.
//
// Accepting runs acdbZapiszIZamknij -> Do_ZapiszIZamknij(), which closes the window with OK.
// A dialog that must check or store something first overrides Do_ZapiszIZamknij and calls the
// inherited one when it may close.
class TfbFORM : public TfbPLUGIN_FORM {
    Q_OBJECT
  public:
    explicit TfbFORM(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    QWidget* pnlBottom = nullptr;         // height 31, at the bottom
    QWidget* pnlBottom_Inside = nullptr;  // holds the two buttons
    QPushButton* btnAccept = nullptr;     // 130 x 25, follows acdbZapiszIZamknij, default button
    QPushButton* btnCancel = nullptr;     // 90 x 25, "Zamknij", closes with cancel

    QAction* acdbZapiszIZamknij = nullptr;
    QAction* acdbZapisz = nullptr;
    QAction* acdbZapiszIPoprzedni = nullptr;
    QAction* acdbZapiszINastepny = nullptr;

    TSaveControler* SaveControler1 = nullptr;
    FormPlacement JvFormStorage;
    QTimer* FlickerTimer = nullptr;

    // Shows or hides the bottom panel. Enter in an editor presses "&Akceptuj" only while it shows.
    void SetPanelBottom(bool shown);
    bool panelBottomShown() const { return m_panelBottomShown; }
    virtual void SetWybor(bool mode);
    bool wybor() const { return m_wybor; }

    virtual bool GetSaveifOwner() const { return m_saveIfOwner; }
    virtual void SetSaveifOwner(bool value) { m_saveIfOwner = value; }
    // Enables or disables the four save actions; the cancel button reads "Rezygn&uj" when
    // saving is allowed and "Zakończ (&u)" when it is not.
    virtual void SetCanSaveClose(bool allowed);
    bool GetCanSaveClose() const { return m_canSaveClose; }
    // True unless the owner is a framework window that asks to be saved first.
    virtual bool DataSave(bool flag);
    virtual bool SomeThingModified() { return false; }
    virtual void Set_On_Start() {}
    virtual void CorectCaptions() {}
    virtual void ReOpenQuery() {}
    // Runs the close action, the window returning OK.
    virtual void Do_ZapiszIZamknij();

    // Binds every validated editor under `form` to `saveController` (posting WM_SET_SC, WM_SET_LIC,
    // WM_SPR_OBOW, WM_EDITOR_READY and a layout request to each, in that order).
    void Set_SaveControlerLCCaptions(QWidget* form, TSaveControler* saveController, bool bindEditors,
                                     bool copyCaptions);

    TSaveControler* SetMainSaveControler() override { return SaveControler1; }

    // When set (the default), the window takes its stored placement at every show.
    bool restorePlacementOnShow = true;

    // Service aid (ProgramIni [SERWIS] "FrameFlickering"): a middle click on an editor blinks
    // a red rim around it; Ctrl with the middle click only stops it.
    void startFlickering();
    void stopFlickering();
    const QList<QWidget*>& flickerFrames() const { return m_frames; }

  protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose() override;
    bool fwEvent(FwEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

    void layoutBottomButtons();

  private:
    bool m_panelBottomShown = false;
    bool m_wybor = false;
    bool m_saveIfOwner = false;
    bool m_canSaveClose = true;
    void placeFrames();
    bool m_flickerHooked = false;
    QList<QPointer<QWidget>> m_flickerTargets;
    QList<QWidget*> m_frames;
};

}  // namespace kv
