/*
 * Gives dialog windows a common life cycle, skin looks and message handling. The first showing
 * runs FormCreate, and each change from hidden to visible runs FormShow, which applies the looks
 * and posts a message that later raises the window. Closing by a close event or through done()
 * leads to runClose, which lets FormClose run once per showing. Window messages arrive through
 * event() and are handled in fwEvent; unhandled ones go on to QDialog.
 */
#include "framework/gui/TfbCOLOR_FORM.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>

#include "framework/gui/FwLook.h"
#include "framework/gui/TdmupfwStorage.h"

namespace kv {

TfbCOLOR_FORM::TfbCOLOR_FORM(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
    resize(742, 504);
    setWindowTitle(QStringLiteral("fbCOLOR_FORM"));

    dxStatusBar_Extra = new QStatusBar(this);
    dxStatusBar_Extra->setObjectName(QStringLiteral("dxStatusBar_Extra"));
    dxStatusBar_Extra->hide();

    acZamknij = new QAction(QStringLiteral("Zamknij"), this);
    acZamknij->setObjectName(QStringLiteral("acZamknij"));
    acZamknij->setToolTip(QStringLiteral("Zamknij okno"));
    // As a shortcut, Escape reaches close() and so closeEvent, rather than QDialog's own key
    // handling, which would call reject().
    acZamknij->setShortcut(QKeySequence(Qt::Key_Escape));
    acZamknij->setShortcutContext(Qt::WindowShortcut);
    acZamknij->setIcon(TdmupfwStorage::icon(0));
    connect(acZamknij, &QAction::triggered, this, [this] { close(); });
    // A shortcut works only once its action has been added to a widget.
    addAction(acZamknij);

    acBringToFront = new QAction(QStringLiteral("Pokaż nazwę okna"), this);
    acBringToFront->setObjectName(QStringLiteral("acBringToFront"));
    acBringToFront->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    acBringToFront->setShortcutContext(Qt::WindowShortcut);
    connect(acBringToFront, &QAction::triggered, this, [this] {
        QWidget* active = QApplication::activeWindow();
        sendFw(active ? active : this, WM_FORM_BringToFront);
    });
    addAction(acBringToFront);
}

TfbCOLOR_FORM::~TfbCOLOR_FORM() = default;

// Cuts the namespace: "kv::TfbCOLOR_FORM" gives "TfbCOLOR_FORM". A subclass without its own
// Q_OBJECT reports the name of its nearest base that has one.
QString TfbCOLOR_FORM::className() const {
    QString name = QString::fromLatin1(metaObject()->className());
    if (const auto ns = name.lastIndexOf(QStringLiteral("::")); ns >= 0) name = name.mid(ns + 2);
    return name;
}

QString TfbCOLOR_FORM::componentName() const {
    if (!objectName().isEmpty()) return objectName();
    QString name = className();
    if (name.startsWith(QLatin1Char('T'))) name.remove(0, 1);
    return name;
}

// Called at the first showing rather than in the constructor, so widgets added by a derived
// constructor are already there for FormCreate to find. The m_creating flag stops a second run if
// FormCreate itself shows the window.
void TfbCOLOR_FORM::ensureCreated() {
    if (m_created || m_creating) return;
    m_creating = true;
    FormCreate();
    m_creating = false;
    m_created = true;
}

void TfbCOLOR_FORM::FormCreate() {
    // Looks of group boxes are the shared layout look; a failure here must not stop the window.
    try {
        for (QWidget* w : findChildren<QWidget*>()) {
            if (w->inherits("QGroupBox")) SetLayoutControl(w);
        }
    } catch (...) {
    }
}

void TfbCOLOR_FORM::applyControlLooks() {
    applyControlLooks(*this);
}

// Visits all descendants of `under`, but not `under` itself. Check boxes and radio buttons are
// tested before QAbstractButton because they derive from it and would otherwise get the look of
// push buttons.
void TfbCOLOR_FORM::applyControlLooks(QWidget& under) {
    const QColor focused = toQColor(KColors.focusedColor);
    const QColor hot = toQColor(KColors.hotColor);
    // Stays empty when the skin names no colour for disabled text.
    std::optional<QColor> disabledText;
    if (KColors.disabledTextColor) disabledText = toQColor(*KColors.disabledTextColor);
    const QFont font = editorFont();
    for (QWidget* w : under.findChildren<QWidget*>()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            SetColorsPageControl(tabs);
        } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
            check->setFont(font);
            EditorLook::of(check)->setSkinColors(toQColor(KColors.checkBoxColor), focused, hot, disabledText);
        } else if (qobject_cast<QRadioButton*>(w)) {
            w->setFont(font);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            SetColorsButton(button);
        } else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                   qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                   qobject_cast<QTextEdit*>(w)) {
            // Line edits inside spin boxes and combo boxes take the look of their editor.
            if (qobject_cast<QLineEdit*>(w) && (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) ||
                                                qobject_cast<QComboBox*>(w->parentWidget())))
                continue;
            w->setFont(font);
            // Makes Qt repaint the editor when the mouse enters or leaves, which a hot colour
            // needs to appear and vanish.
            w->setAttribute(Qt::WA_Hover);
            EditorLook::of(w)->setSkinColors(std::nullopt, focused, hot, disabledText);
        }
    }
}

void TfbCOLOR_FORM::FormShow() {
    applyControlLooks();
    // Posted rather than called, because FormShow runs before the window is visible and
    // DO_WMFORM_MOVE_TOP ignores a hidden window.
    postFw(this, WM_FORM_MOVE_TOP);
}

void TfbCOLOR_FORM::FormClose() {}

void TfbCOLOR_FORM::setVisible(bool visible) {
    // Showing a window that is already visible skips this block. Clearing m_closeRan lets a
    // reopened window run its close handler again.
    if (visible && !isVisible()) {
        ensureCreated();
        m_closeRan = false;
        FormShow();
    }
    QDialog::setVisible(visible);
}

void TfbCOLOR_FORM::DO_WMFORM_MOVE_TOP() {
    if (!isVisible()) return;
    raise();
}

bool TfbCOLOR_FORM::fwEvent(FwEvent* e) {
    switch (e->message()) {
        case WM_FORM_MOVE_TOP:
            DO_WMFORM_MOVE_TOP();
            return true;
        case WM_FORM_BringToFront:
            fwMessageBox(this, QMessageBox::Information, QStringLiteral("Informacja"), componentName());
            lower();
            raise();
            activateWindow();
            return true;
        case WM_FORM_ActiveControl:
            if (auto* w = qobject_cast<QWidget*>(e->param()); w && w->isVisible() && w->isEnabled())
                w->setFocus(Qt::OtherFocusReason);
            return true;
        default:
            return false;
    }
}

bool TfbCOLOR_FORM::event(QEvent* e) {
    if (FwEvent* fe = asFwEvent(e)) {
        if (fwEvent(fe)) return true;
    }
    return QDialog::event(e);
}

void TfbCOLOR_FORM::runClose() {
    if (m_closeRan) return;
    // Set before the call, so a FormClose that closes the window again does not run twice.
    m_closeRan = true;
    FormClose();
}

void TfbCOLOR_FORM::closeEvent(QCloseEvent* e) {
    runClose();
    if (m_closeWithOk) {
        // Cleared here so the next close is an ordinary one. The base class done() is called
        // directly, giving Accepted where QDialog::closeEvent would reject.
        m_closeWithOk = false;
        e->accept();
        QDialog::done(QDialog::Accepted);
        return;
    }
    // For a visible dialog this calls reject(), which comes back through done() below; m_closeRan
    // then keeps FormClose from running a second time.
    QDialog::closeEvent(e);
}

void TfbCOLOR_FORM::done(int r) {
    // Accept and cancel end the window without a close event; the close handlers still run.
    runClose();
    QDialog::done(r);
}

}  // namespace kv
