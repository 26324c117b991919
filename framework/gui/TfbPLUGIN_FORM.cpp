#include "framework/gui/TfbPLUGIN_FORM.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>

#include "framework/gui/FwLook.h"
#include "framework/gui/TdmupfwStorage.h"

namespace kv {

namespace {

void centreOn(QWidget& window, const QScreen& screen) {
    const QRect avail = screen.availableGeometry();
    window.move(avail.x() + (avail.width() - window.width()) / 2,
                avail.y() + (avail.height() - window.height()) / 2);
}

const QScreen* screenFor(const QWidget& window) {
    const QWidget* parent = window.parentWidget();
    if (parent) return parent->screen();
    return QGuiApplication::primaryScreen();
}

// The frame around the client area. X11 window managers tell it only once the window is mapped;
// until then a usual title bar and border is assumed, so that the bottom edge is not lost.
QMargins frameMargins(const QWidget& window) {
    if (window.windowFlags() & Qt::FramelessWindowHint) return {};
    if (const QWindow* w = window.windowHandle(); w && !w->frameMargins().isNull()) return w->frameMargins();
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return {};
    return {8, 31, 8, 8};
}

}  // namespace

QRect fitInside(const QRect& frame, const QRect& area, const QSize& minimum) {
    // Cutting a window that cannot fit anyway would only lose the size its user chose.
    const int w = minimum.width() > area.width() ? frame.width() : std::min(frame.width(), area.width());
    const int h = minimum.height() > area.height() ? frame.height() : std::min(frame.height(), area.height());
    // Wider than the area: centred, so the middle of the title bar stays reachable.
    const int x = w >= area.width() ? area.x() - (w - area.width()) / 2
                                    : std::clamp(frame.x(), area.x(), area.x() + area.width() - w);
    const int y =
        h >= area.height() ? area.y() : std::clamp(frame.y(), area.y(), area.y() + area.height() - h);
    return {x, y, w, h};
}

void placeInsideScreen(QWidget& window) {
    if (!window.isWindow() || window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    const QMargins m = frameMargins(window);
    // A top-level window's position is its frame's.
    const QRect frame(window.pos(), window.size().grownBy(m));
    // The screen the window is mostly on; one that is gone gives way to the owner's or the main one.
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = screenFor(window);
    if (!screen) return;
    const QSize least = window.minimumSize().grownBy(m);
    const QRect placed = fitInside(frame, screen->availableGeometry(), least);
    if (placed == frame) return;
    const QRect client = placed.marginsRemoved(m);
    if (client.size() != window.size()) window.resize(client.size());
    window.move(placed.topLeft());
}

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
    m_storedCaption = windowTitle();
    // Centred on the screen; a stored placement, where the window has one, moves it on show.
    if (const QScreen* screen = screenFor(*this)) {
        centreOn(*this, *screen);
        m_centredAt = pos();
    }
    m_mainSaveControler = SetMainSaveControler();
    SetColorsBarMenager(BarMainStatusBar);
}

void TfbPLUGIN_FORM::FormShow() {
    TfbCOLOR_FORM::FormShow();
    if (HPDEVShow) HPDEVShow();
}

void TfbPLUGIN_FORM::showEvent(QShowEvent* e) {
    // A maximized window is the system's to place, and a move would take it out of that state.
    if (!e->spontaneous() && isWindow() && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        if (m_centredAt && *m_centredAt == pos())
            if (const QScreen* screen = screenFor(*this)) centreOn(*this, *screen);
        placeInsideScreen(*this);
    }
    if (!e->spontaneous()) m_centredAt.reset();
    TfbCOLOR_FORM::showEvent(e);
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
