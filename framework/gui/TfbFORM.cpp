#include "TfbFORM.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QResizeEvent>

#include "AppPaths.h"
#include "FwLook.h"
#include "IniFile.h"
#include "TSaveControler.h"
#include "TcxObowTextEdit.h"
#include "TdmupfwStorage.h"
#include "Utils.h"

namespace kv {

namespace {

// A push button that mirrors an action (caption, hint, icon, enabled state) and runs it.
void bindButtonToAction(QPushButton* button, QAction* action) {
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
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });

    m_rootLayout->addWidget(pnlBottom);
    pnlBottom->hide();
    m_saveIfOwner = true;

    SaveControler1 = new TSaveControler(this);
    FlickerTimer = new QTimer(this);
    FlickerTimer->setObjectName(QStringLiteral("FlickerTimer"));
    FlickerTimer->setInterval(500);
}

void TfbFORM::FormCreate() {
    TfbPLUGIN_FORM::FormCreate();
    acZamknij->setText(QStringLiteral("Zamknij"));
    acZamknij->setToolTip(QStringLiteral("Zamknij okno"));
    acdbZapiszIZamknij->setToolTip(QStringLiteral("Zapisz zmiany w bieżącym rekordzie i zamknij okno"));
    acdbZapisz->setToolTip(QStringLiteral("Zapisz zmiany w bieżącym rekordzie"));
    m_saveIfOwner = true;
    JvFormStorage.setStoreKey(qs(GetGridViewStoreKeyForm(us(className()), "")));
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
        JvFormStorage.restore();
    } else {
        JvFormStorage.setActive(false);
    }
}

void TfbFORM::FormClose() {
    JvFormStorage.save();
    TfbPLUGIN_FORM::FormClose();
}

void TfbFORM::layoutBottomButtons() {
    const int w = pnlBottom_Inside->width();
    const int y = (pnlBottom->height() - btnCancel->height()) / 2;
    btnCancel->move(w - 5 - btnCancel->width(), y);
    btnAccept->move(btnCancel->x() - 5 - btnAccept->width(), y);
}

bool TfbFORM::eventFilter(QObject* watched, QEvent* e) {
    if (watched == pnlBottom_Inside && e->type() == QEvent::Resize) layoutBottomButtons();
    return TfbPLUGIN_FORM::eventFilter(watched, e);
}

void TfbFORM::resizeEvent(QResizeEvent* e) {
    TfbPLUGIN_FORM::resizeEvent(e);
    layoutBottomButtons();
}

void TfbFORM::SetPanelBottom(bool shown) {
    m_panelBottomShown = shown;
    pnlBottom->setVisible(shown);
    pnlBottom->setEnabled(shown);
    pnlBottom_Inside->setEnabled(shown);
    btnAccept->setDefault(shown);
    btnAccept->setAutoDefault(shown);
    if (shown) {
        // The layout gives the panel its width only later; place the buttons for it now.
        pnlBottom_Inside->resize(width(), pnlBottom->height());
        layoutBottomButtons();
    }
}

void TfbFORM::SetWybor(bool mode) {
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

bool TfbFORM::DataSave(bool flag) {
    auto* owner = qobject_cast<TfbFORM*>(parentWidget() ? parentWidget()->window() : nullptr);
    if (!owner || !GetSaveifOwner()) return true;
    return owner->DataSave(flag);
}

void TfbFORM::Do_ZapiszIZamknij() {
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
