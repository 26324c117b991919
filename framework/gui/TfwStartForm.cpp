/*
 * Shows a splash window that settles its shape at creation: a picture above a panel, or the panel
 * alone. The constructor lays out both parts at full size; FormCreate then tries to load the
 * picture and, if that fails, removes Image1 and shrinks the window. Centring comes last because
 * it needs the final size. Code that touches Image1 after FormCreate must allow for null.
 */
#include "framework/gui/TfwStartForm.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include "framework/core/AppPaths.h"
#include "framework/gui/FwLook.h"

namespace kv {

namespace {
constexpr int kWidth = 520;
constexpr int kHeight = 314;
constexpr int kPictureHeight = 240;
constexpr int kGap = 20;
}  // namespace

TfwStartForm::TfwStartForm(QWidget* parent)
    : TfbCOLOR_FORM(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("fwStartForm"));
    QFont f = font();
    f.setFamily(QStringLiteral("Tahoma"));
    setFont(f);
    setFixedSize(kWidth, kHeight);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, kWidth, kPictureHeight);

    // The panel starts at 240 + 20 = 260 and fills the remaining 54 pixels.
    const int panelTop = kPictureHeight + kGap;
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setGeometry(0, panelTop, kWidth, kHeight - panelTop);
    Label1 = new QLabel(QStringLiteral("Start programu"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 6, kWidth - 16, 18);
    Label2 = new QLabel(QStringLiteral("Label2"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(8, 28, kWidth - 16, 18);
}

void TfwStartForm::FormCreate() {
    TfbCOLOR_FORM::FormCreate();
    Label2->clear();
    QPalette p = palette();
    p.setColor(QPalette::Window, toQColor(KColors.formColor));
    setPalette(p);
    setAutoFillBackground(true);

    const QString picture = qs(Path_MODULY) + QStringLiteral("Start.BMP");
    QPixmap pm;
    if (!Path_MODULY.empty() && QFileInfo::exists(picture) && pm.load(picture)) {
        // Autosized at the top.
        Image1->setPixmap(pm);
        Image1->setGeometry(0, 0, pm.width(), pm.height());
    } else {
        delete Image1;
        Image1 = nullptr;
        // Takes away the same 260 pixels, so the height becomes 54, just enough for the panel
        // moved to the top.
        const int shrink = kPictureHeight + kGap;
        setFixedSize(kWidth, kHeight - shrink);
        Panel1->move(0, 0);
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The full screen area counts here, task bar included; on a width of 1920 the window lands
        // at 700.
        const QRect g = screen->geometry();
        move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
    }
}

}  // namespace kv
