/*
 * Lays out a window as a column whose content area takes the spare height. The hooks that derived
 * classes override are called from FormCreate, not from the constructor, where virtual calls would
 * stop at this class. Captions and refresh requests travel to the window of the parent: the
 * caption is written there directly, while the refresh is posted and passed on from owner to
 * owner.
 */
#include "framework/gui/TfbPLUGIN_FORM.h"

#include <QGuiApplication>
#include <QScreen>

#include "framework/gui/FwLook.h"
#include "framework/gui/TdmupfwStorage.h"

namespace kv {

TfbPLUGIN_FORM::TfbPLUGIN_FORM(QWidget* parent, Qt::WindowFlags flags) : TfbCOLOR_FORM(parent, flags) {
    resize(853, 813);
    QFont f = font();
    f.setFamily(QStringLiteral("Tahoma"));
    setFont(f);

    m_rootLayout = new QVBoxLayout(this);
    m_rootLayout->setContentsMargins(0, 0, 0, 0);
    m_rootLayout->setSpacing(0);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("pnlContent"));
    m_rootLayout->addWidget(m_content, 1);

    BarMainStatusBar = new QToolBar(QStringLiteral("MainStatusBar"), this);
    BarMainStatusBar->setObjectName(QStringLiteral("BarMainStatusBar"));
    BarMainStatusBar->hide();
}

void TfbPLUGIN_FORM::FormCreate() {
    TfbCOLOR_FORM::FormCreate();
    pdpvWITH_ID_KNTRH_MSTR = 1;
    Create_MainRibbonStatusBar();
    Create_MainRibbon();
    // Taken after the hooks, so a title they set is kept. Owned windows that show their caption
    // here build on this text.
    m_storedCaption = windowTitle();
    // Centred on the screen; a stored placement, where the window has one, moves it on show.
    if (const QScreen* screen =
            parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        // An available width of 1920 and a window of 853 give an offset of 533; avail.x() keeps
        // the result right on a screen that does not start at 0.
        move(avail.x() + (avail.width() - width()) / 2, avail.y() + (avail.height() - height()) / 2);
    }
    m_mainSaveControler = SetMainSaveControler();
    SetColorsBarMenager(BarMainStatusBar);
}

void TfbPLUGIN_FORM::FormShow() {
    TfbCOLOR_FORM::FormShow();
    if (HPDEVShow) HPDEVShow();
}

void TfbPLUGIN_FORM::BF_BeginUpdate() {
    ++BF_UpdateCount;
}

void TfbPLUGIN_FORM::BF_EndUpdate() {
    --BF_UpdateCount;
    if (BF_UpdateCount < 0)
        fwMessageBox(this, QMessageBox::Critical, QStringLiteral("Bład..."),
                     componentName() + QStringLiteral(": Błąd wewnetrzny: BF_UpdateCount < 0"));
}

void TfbPLUGIN_FORM::Set_Caption(const QString& caption) {
    setWindowTitle(caption);
    if (!m_captionInOwner) return;
    // Built from the owner's stored caption, not its current title, so suffixes do not pile up: A
    // becomes A [B], then A [C].
    if (auto* owner = qobject_cast<TfbPLUGIN_FORM*>(parentWidget() ? parentWidget()->window() : nullptr))
        owner->setWindowTitle(owner->Get_Caption() + QStringLiteral(" [") + caption + QStringLiteral("]"));
}

void TfbPLUGIN_FORM::Set_SetOwnerCaption() {
    m_captionInOwner = true;
    Set_Caption(windowTitle());
}

bool TfbPLUGIN_FORM::fwEvent(FwEvent* e) {
    if (e->message() == WM_FORM_REFRESH_SUB_LEVELS) {
        REFRESH_SUB_LEVELS();
        if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr)
            postFw(owner, WM_FORM_REFRESH_SUB_LEVELS);
        return true;
    }
    return TfbCOLOR_FORM::fwEvent(e);
}

}  // namespace kv
