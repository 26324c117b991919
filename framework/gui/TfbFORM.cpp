/*
 * Gives a window its save actions, its accept and cancel buttons and its stored placement. The
 * constructor builds the widgets and actions. FormCreate then sets the storage key that FormShow
 * restores under and FormClose saves under, so that order matters. Accepting runs from btnAccept
 * through acdbZapiszIZamknij to Do_ZapiszIZamknij, which triggers the inherited close action. The
 * blinking rims share m_flickerTargets and m_frames, filled and cleared together by the middle
 * click handled in eventFilter.
 */
#include "framework/gui/TfbFORM.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegion>
#include <QResizeEvent>
#include <QTextEdit>

#include "framework/core/AppPaths.h"
#include "framework/core/IniFile.h"
#include "framework/core/Utils.h"
#include "framework/gui/FwLook.h"
#include "framework/gui/TSaveControler.h"
#include "framework/gui/TcxObowTextEdit.h"
#include "framework/gui/TdmupfwStorage.h"

namespace kv {

namespace {

// A push button that mirrors an action (caption, hint, icon, enabled state) and runs it.
void bindButtonToAction(QPushButton* button, QAction* action) {
    // The copy goes one way, from action to button. QAction::changed also fires for the enabled
    // state, so SetCanSaveClose(false) greys btnAccept without touching it.
    auto sync = [button, action] {
        button->setText(action->text());
        button->setToolTip(action->toolTip());
        button->setIcon(action->icon());
        button->setEnabled(action->isEnabled());
    };
    sync();
    QObject::connect(action, &QAction::changed, button, sync);
    QObject::connect(button, &QPushButton::clicked, action, [action] {
        if (action->isEnabled()) action->trigger();
    });
}

QAction* makeAction(QObject* owner, const char* name, const QString& caption, const QString& hint) {
    auto* a = new QAction(caption, owner);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint);
    a->setStatusTip(hint);
    return a;
}

}  // namespace

TfbFORM::TfbFORM(QWidget* parent, Qt::WindowFlags flags)
    : TfbPLUGIN_FORM(parent, flags), JvFormStorage(this) {
    resize(823, 437);
    setWindowTitle(QStringLiteral("fbFORM"));

    acdbZapiszIZamknij = makeAction(this, "acdbZapiszIZamknij", QStringLiteral("&Zapisz i zamknij"),
                                    QStringLiteral("Zapisz zmiany w bieżącym rekordzie i zamknij okno"));
    acdbZapisz = makeAction(this, "acdbZapisz", QStringLiteral("Zapisz"),
                            QStringLiteral("Zapisz zmiany w bieżącym rekordzie"));
    // Its Enter shortcut is left to windows that give the action something to do: as a window
    // shortcut it would take Enter away from every editor and from the default button.
    acdbZapiszIPoprzedni = makeAction(this, "acdbZapiszIPoprzedni", QStringLiteral("Zapisz i poprzedni"),
                                      QStringLiteral("Zapisz zmiany w bieżącym rekordzie i poprzedni"));
    acdbZapiszIPoprzedni->setIcon(TdmupfwStorage::icon(icPoprzedni));
    acdbZapiszINastepny = makeAction(this, "acdbZapiszINastepny", QStringLiteral("Zapisz i następny"),
                                     QStringLiteral("Zapisz zmiany w bieżącym rekordzie i następny"));
    acdbZapiszINastepny->setIcon(TdmupfwStorage::icon(icNastepny));
    connect(acdbZapiszIZamknij, &QAction::triggered, this, [this] { Do_ZapiszIZamknij(); });

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setFixedHeight(31);
    auto* bottomLayout = new QHBoxLayout(pnlBottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    pnlBottom_Inside = new QWidget(pnlBottom);
    pnlBottom_Inside->setObjectName(QStringLiteral("pnlBottom_Inside"));
    bottomLayout->addWidget(pnlBottom_Inside);
    // The two buttons sit in no layout, and the panel's width comes from bottomLayout, so its own
    // resize event is the signal to place them again.
    pnlBottom_Inside->installEventFilter(this);

    btnAccept = new QPushButton(pnlBottom_Inside);
    btnAccept->setObjectName(QStringLiteral("btnAccept"));
    btnAccept->setFixedSize(130, 25);
    bindButtonToAction(btnAccept, acdbZapiszIZamknij);

    btnCancel = new QPushButton(QStringLiteral("Zamknij"), pnlBottom_Inside);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Zamknij okno"));
    btnCancel->setFixedSize(90, 25);
    btnCancel->setAutoDefault(false);
    // The accept button stays the default even while hidden: a dialog without a default would
    // make its first push button one, and Enter in any editor would press it.
    btnAccept->setDefault(true);
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });

    // The content area is already in m_rootLayout with stretch 1, so the panel lands below it and
    // keeps its 31 pixels while the content takes the rest.
    m_rootLayout->addWidget(pnlBottom);
    pnlBottom->hide();
    m_saveIfOwner = true;

    SaveControler1 = new TSaveControler(this);
    FlickerTimer = new QTimer(this);
    FlickerTimer->setObjectName(QStringLiteral("FlickerTimer"));
    FlickerTimer->setInterval(500);
    connect(FlickerTimer, &QTimer::timeout, this, [this] {
        // At 500 ms a tick, a rim is on for half a second and off for half a second. Placing it
        // again on each tick lets it follow an editor that has scrolled or moved.
        for (QWidget* f : m_frames) f->setVisible(!f->isVisible());
        placeFrames();
    });
}

void TfbFORM::FormCreate() {
    TfbPLUGIN_FORM::FormCreate();
    acZamknij->setText(QStringLiteral("Zamknij"));
    acZamknij->setToolTip(QStringLiteral("Zamknij okno"));
    acdbZapiszIZamknij->setToolTip(QStringLiteral("Zapisz zmiany w bieżącym rekordzie i zamknij okno"));
    acdbZapisz->setToolTip(QStringLiteral("Zapisz zmiany w bieżącym rekordzie"));
    m_saveIfOwner = true;
    // The key needs the most derived class name, which the constructor cannot see because the
    // object is still a TfbFORM there. Nothing of the single instance goes into it, so windows of
    // one class share a key.
    JvFormStorage.setStoreKey(qs(GetGridViewStoreKeyForm(us(className()), "")));
    // Set again here, as m_saveIfOwner is above: a derived window that wants either one false must
    // clear it after the inherited FormCreate, not in its constructor.
    restorePlacementOnShow = true;
    QPalette p = palette();
    p.setColor(QPalette::Window, toQColor(KColors.formColor));
    setPalette(p);
    layoutBottomButtons();
}

void TfbFORM::FormShow() {
    TfbPLUGIN_FORM::FormShow();
    if (restorePlacementOnShow) {
        JvFormStorage.setActive(true);
        // A successful restore also drops the remembered centred position, so showEvent does not
        // centre the window again and only brings it inside the screen.
        if (JvFormStorage.restore()) placementRestored();
    } else {
        JvFormStorage.setActive(false);
    }
    // While the setting is off, each show reads it again. Once it is found on, the filters are
    // installed a single time, on the editors that exist at that moment.
    if (!m_flickerHooked && !Path_DATA.empty() &&
        IniFile(ProgramIni()).readBool("SERWIS", "FrameFlickering", false)) {
        m_flickerHooked = true;
        for (QWidget* w : findChildren<QWidget*>()) {
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                qobject_cast<QTextEdit*>(w) || qobject_cast<QCheckBox*>(w))
                w->installEventFilter(this);
        }
    }
}

namespace {
// A red rim two pixels wide, rounded at the corners.
class FlickerFrame final : public QWidget {
  public:
    explicit FlickerFrame(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("FlickerFrame"));
        // Clicks pass through to the editor below, so the rim does not get in the way of using it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::red);
        setPalette(p);
    }
    void place(const QRect& r) {
        setGeometry(r);
        // The widget is filled red all over and the mask leaves only the rim: for a 100 x 25
        // target, the outer shape minus a 96 x 21 hole at (2, 2).
        QPainterPath outer, inner;
        outer.addRoundedRect(QRectF(0, 0, r.width(), r.height()), 2, 2);
        inner.addRoundedRect(QRectF(2, 2, r.width() - 4, r.height() - 4), 2, 2);
        setMask(QRegion(outer.subtracted(inner).toFillPolygon().toPolygon()));
        raise();
    }
};
}  // namespace

// Expects m_flickerTargets to be filled and the old frames gone, as it only appends. Frames are
// made in target order because placeFrames pairs them by position.
void TfbFORM::startFlickering() {
    for (const auto& t : m_flickerTargets) {
        if (!t) continue;
        m_frames << new FlickerFrame(this);
    }
    placeFrames();
    for (QWidget* f : m_frames) f->show();
    FlickerTimer->start();
}

void TfbFORM::stopFlickering() {
    FlickerTimer->stop();
    qDeleteAll(m_frames);
    m_frames.clear();
    m_flickerTargets.clear();
}

void TfbFORM::placeFrames() {
    qsizetype i = 0;
    for (const auto& t : m_flickerTargets) {
        if (!t || i >= m_frames.size()) continue;
        // Over the target's visible part, in window coordinates.
        QRect r = t->visibleRegion().boundingRect();
        // A target that is hidden or scrolled out of view has an empty visible region; its whole
        // rectangle is used then.
        if (r.isEmpty()) r = t->rect();
        // For an editor at (40, 60) with its top 5 pixels scrolled away, r starts at (0, 5) and
        // the rim goes to (40, 65).
        r.moveTopLeft(t->mapTo(this, r.topLeft()));
        static_cast<FlickerFrame*>(m_frames[i++])->place(r);
    }
}

void TfbFORM::FormClose() {
    stopFlickering();
    JvFormStorage.save();
    TfbPLUGIN_FORM::FormClose();
}

// Works from the right edge, so cancel must be placed before accept. With a width of 823, cancel
// goes to x = 728 and accept to 593, both at y = (31 - 25) / 2 = 3.
void TfbFORM::layoutBottomButtons() {
    const int w = pnlBottom_Inside->width();
    const int y = (pnlBottom->height() - btnCancel->height()) / 2;
    btnCancel->move(w - 5 - btnCancel->width(), y);
    btnAccept->move(btnCancel->x() - 5 - btnAccept->width(), y);
}

bool TfbFORM::eventFilter(QObject* watched, QEvent* e) {
    if (watched == pnlBottom_Inside && e->type() == QEvent::Resize) layoutBottomButtons();
    if (m_flickerHooked && e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::MiddleButton) {
            // Stopping clears the previous target, so at most one editor blinks. The click is not
            // consumed here but goes on to the inherited filter.
            stopFlickering();
            if (!(me->modifiers() & Qt::ControlModifier)) {
                m_flickerTargets << qobject_cast<QWidget*>(watched);
                startFlickering();
            }
        }
    }
    return TfbPLUGIN_FORM::eventFilter(watched, e);
}

void TfbFORM::resizeEvent(QResizeEvent* e) {
    TfbPLUGIN_FORM::resizeEvent(e);
    layoutBottomButtons();
    placeFrames();
}

void TfbFORM::SetPanelBottom(bool shown) {
    m_panelBottomShown = shown;
    pnlBottom->setVisible(shown);
    // Children of a disabled widget count as disabled, so the default button cannot be clicked
    // while the panel is away. Enabling the panel again does not enable a button that its action
    // has disabled.
    pnlBottom->setEnabled(shown);
    pnlBottom_Inside->setEnabled(shown);
    if (shown) {
        // The layout gives the panel its width only later; place the buttons for it now.
        pnlBottom_Inside->resize(width(), pnlBottom->height());
        layoutBottomButtons();
    }
}

void TfbFORM::SetWybor(bool mode) {
    // m_wybor starts false, so SetWybor(false) on a new window leaves the panel as it is, even if
    // SetPanelBottom(true) was called directly.
    if (mode == m_wybor) return;
    m_wybor = mode;
    SetPanelBottom(mode);
}

void TfbFORM::SetCanSaveClose(bool allowed) {
    m_canSaveClose = allowed;
    for (QAction* a : {acdbZapiszIZamknij, acdbZapisz, acdbZapiszIPoprzedni, acdbZapiszINastepny})
        a->setEnabled(allowed);
    btnCancel->setText(allowed ? QStringLiteral("Rezygn&uj") : QStringLiteral("Zakończ (&u)"));
}

// Saves nothing itself but passes the request up. It climbs from owner to owner until a window
// overrides it, has no TfbFORM owner, or has one whose GetSaveifOwner() is false; the last two
// give true.
bool TfbFORM::DataSave(bool flag) {
    auto* owner = qobject_cast<TfbFORM*>(parentWidget() ? parentWidget()->window() : nullptr);
    // The owner says whether it is to be saved before its sub-windows.
    if (!owner || !owner->GetSaveifOwner()) return true;
    return owner->DataSave(flag);
}

void TfbFORM::Do_ZapiszIZamknij() {
    // Must be set before the trigger, which runs the close action synchronously.
    m_closeWithOk = true;
    acZamknij->trigger();
    // A window that refused to close keeps running; the next close is an ordinary one.
    m_closeWithOk = false;
}

void TfbFORM::Set_SaveControlerLCCaptions(QWidget* form, TSaveControler* saveController, bool bindEditors,
                                          bool copyCaptions) {
    if (!form || (!bindEditors && !copyCaptions)) return;
    HourglassCursor busy;
    if (!bindEditors) return;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!dynamic_cast<IObowControl*>(w)) continue;
        // The cell that holds the editor is its parent widget.
        postFw(w, WM_SET_SC, saveController);
        postFw(w, WM_SET_LIC, w->parentWidget());
        postFw(w, WM_SPR_OBOW);
        postFw(w, WM_EDITOR_READY);
        QCoreApplication::postEvent(w, new QEvent(QEvent::LayoutRequest));
    }
}

bool TfbFORM::fwEvent(FwEvent* e) {
    switch (e->message()) {
        case WM_SEND_SPR_OBOW:
            // The event's parameter is the receiver: the window only relays the message, and by
            // posting it does not wait for the result.
            postFw(e->param(), WM_SPR_OBOW);
            return true;
        case WM_FORM_REFRESH_REOPEN_QUERY:
            ReOpenQuery();
            return true;
        default:
            return TfbPLUGIN_FORM::fwEvent(e);
    }
}

}  // namespace kv
