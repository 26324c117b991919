/*
 * Turns the form into a dialog that is accepted or cancelled from a bottom panel, with a status
 * bar beneath it. TfbPLUGIN_FORM::FormCreate builds the status bar through the virtual
 * Create_MainRibbonStatusBar and then calls Create_MainRibbon, which fills one of its panels.
 * SaveControler1 decides whether saving is allowed: it is asked at creation and again at each
 * WM_SET_SAVE.
 */
#include "framework/gui/TfbGET.h"

#include "framework/core/AppPaths.h"
#include "framework/gui/FwLook.h"
#include "framework/gui/TSaveControler.h"

namespace kv {

TfbGET::TfbGET(QWidget* parent, Qt::WindowFlags flags) : TfbFORM(parent, flags) {
    setWindowTitle(QStringLiteral("fbGET"));
    SetPanelBottom(true);
}

void TfbGET::FormCreate() {
    TfbFORM::FormCreate();
    Set_SaveControlerLCCaptions(this, SaveControler1, true, false);
    acdbZapiszIZamknij->setText(QStringLiteral("&Akceptuj"));
    // A dialog whose save controller has nothing to wait for can save from the start, and its
    // cancel button says "Rezygnuj"; mandatory editors, once bound, ask again.
    SetCanSaveClose(SaveControler1->GetFieldsAreOK());
}

void TfbGET::Create_MainRibbonStatusBar() {
    // A second call must not add another bar and move BarMainStatusBar into it.
    if (m_statusBar) return;
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("dxRibbonStatusBar1"));
    m_statusBar->setSizeGripEnabled(false);
    const int widths[3] = {50, 135, 0};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(m_statusBar);
        m_panels[i]->setObjectName(QStringLiteral("dxRibbonStatusBar1Panel%1").arg(i + 1));
        if (widths[i] > 0) m_panels[i]->setFixedWidth(widths[i]);
        m_statusBar->addWidget(m_panels[i], widths[i] > 0 ? 0 : 1);
    }
    BarMainStatusBar->setParent(m_statusBar);
    m_statusBar->addWidget(BarMainStatusBar, 0);
    // The TfbPLUGIN_FORM constructor hid the bar explicitly, so adding it to the status bar does
    // not show it.
    BarMainStatusBar->show();
    m_rootLayout->addWidget(m_statusBar);
}

void TfbGET::Create_MainRibbon() {
    if (m_panels[1]) m_panels[1]->setText(QStringLiteral("Wer. prog. ") + qs(Get_MAIN_Version_Full()));
}

QLabel* TfbGET::statusPanel(int index) const {
    return index >= 0 && index < 3 ? m_panels[index] : nullptr;
}

bool TfbGET::fwEvent(FwEvent* e) {
    if (e->message() == WM_SET_SAVE) {
        SetCanSaveClose(SaveControler1->GetFieldsAreOK());
        return true;
    }
    return TfbFORM::fwEvent(e);
}

}  // namespace kv
