/*
 * Paints the program's small icons in code and turns the colours of KColors into a look for the
 * application and for single controls. An icon request goes through TImageList, which draws the
 * picture on first use and keeps it in a cache. Constructing the module publishes it in
 * dmupfwStorage and applies the skin at once, so KColors has to be filled and the QApplication has
 * to exist by then. The free functions at the end style one control each and need no module
 * object.
 */
#include "framework/gui/TdmupfwStorage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QToolBar>
#include <memory>

#include "framework/gui/FwLook.h"

namespace kv {

TdmupfwStorage* dmupfwStorage = nullptr;

namespace {

// Each picture starts from this clear sheet, so the drawing code works in coordinates from 0 to 16
// with the centre at (8, 8).
QPixmap canvas() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    return pm;
}

void drawCross(QPainter& p, QColor c) {
    p.setPen(QPen(c, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
}

// The right arrow is the left one mirrored about x = 8: each x becomes 16 - x, so the tip moves
// from 2 to 14 and the end of the shaft from 14 to 2. A change to one outline needs the same
// change in the other.
void drawArrow(QPainter& p, bool left, QColor c) {
    QPainterPath path;
    if (left) {
        path.moveTo(2, 8), path.lineTo(8, 2), path.lineTo(8, 5), path.lineTo(14, 5);
        path.lineTo(14, 11), path.lineTo(8, 11), path.lineTo(8, 14);
    } else {
        path.moveTo(14, 8), path.lineTo(8, 2), path.lineTo(8, 5), path.lineTo(2, 5);
        path.lineTo(2, 11), path.lineTo(8, 11), path.lineTo(8, 14);
    }
    path.closeSubpath();
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(c);
    p.drawPath(path);
}

void drawSheet(QPainter& p, QColor band, const QString& letter) {
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    // A one-pixel pen is centred on its path, so half-pixel edges fill whole pixels: the left edge
    // at 2.5 covers 2 to 3, the right one at 13.5 covers 13 to 14. The band filled next, from 3 to
    // 13, fits exactly between them.
    p.drawRect(QRectF(2.5, 1.5, 11, 13));
    p.fillRect(QRectF(3, 2, 10, 4), band);
    QFont f(QStringLiteral("Sans"));
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(band.darker(130));
    p.drawText(QRectF(2, 6, 12, 9), Qt::AlignCenter, letter);
}

QPixmap drawIcon(int index) {
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
        case icZamknij:
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(200, 40, 40));
            p.drawEllipse(QRectF(1, 1, 14, 14));
            drawCross(p, Qt::white);
            break;
        case icAkceptuj:
            p.setPen(QPen(QColor(30, 140, 50), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
            break;
        case icAnuluj:
        case icPrzerwij:
            drawCross(p, QColor(200, 40, 40));
            break;
        case icPobierz:
            p.setPen(QPen(QColor(30, 90, 170), 1));
            p.setBrush(QColor(60, 130, 220));
            p.drawPolygon(QPolygonF({QPointF(6, 1), QPointF(10, 1), QPointF(10, 7), QPointF(13, 7),
                                     QPointF(8, 12), QPointF(3, 7), QPointF(6, 7)}));
            p.fillRect(QRectF(2, 13, 12, 2), QColor(80, 80, 80));
            break;
        case icWyczysc:
            p.setPen(QPen(QColor(120, 80, 40), 2));
            p.drawLine(QPointF(12, 2), QPointF(7, 9));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(230, 190, 60));
            p.drawPolygon(QPolygonF({QPointF(5, 8), QPointF(9, 11), QPointF(6, 15), QPointF(1, 12)}));
            break;
        case icExcel:
            drawSheet(p, QColor(30, 120, 60), QStringLiteral("X"));
            break;
        case icCsv:
            drawSheet(p, QColor(90, 90, 160), QStringLiteral(";"));
            break;
        case icPdf:
            drawSheet(p, QColor(190, 30, 30), QStringLiteral("P"));
            break;
        case icDrukuj:
            p.setPen(QPen(QColor(70, 70, 70), 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, 1.5, 7, 5));
            p.setBrush(QColor(150, 150, 150));
            p.drawRect(QRectF(1.5, 6.5, 13, 6));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, 10.5, 7, 4));
            break;
        case icUstawienia: {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(100, 100, 110));
            // With the origin at the centre, each tooth is the same rectangle above the middle,
            // and eight turns of 45 degrees make the full circle. The teeth reach inwards to
            // radius 3.5, so the disc of radius 5 drawn after them covers their inner ends.
            p.translate(8, 8);
            for (int i = 0; i < 8; ++i) {
                p.drawRect(QRectF(-1.5, -7.5, 3, 4));
                p.rotate(45);
            }
            p.drawEllipse(QPointF(0, 0), 5, 5);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(0, 0), 2, 2);
            break;
        }
        case icInformacja: {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(40, 100, 200));
            p.drawEllipse(QRectF(1, 1, 14, 14));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(7, 3, 2, 2));
            p.drawRect(QRectF(7, 6.5, 2, 6));
            break;
        }
        case icProducent:
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(70, 110, 160));
            p.drawEllipse(QRectF(5, 1, 6, 6));
            p.drawRoundedRect(QRectF(2, 8, 12, 7), 3, 3);
            break;
        case icOdswiez:
            p.setPen(QPen(QColor(30, 130, 60), 2));
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
            // This arc starts at twelve o'clock and runs 270 degrees round to three, leaving the
            // upper right quarter open for the arrowhead.
            p.drawArc(QRectF(2.5, 2.5, 11, 11), 90 * 16, 270 * 16);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(30, 130, 60));
            p.drawPolygon(QPolygonF({QPointF(8, 0), QPointF(12, 3), QPointF(8, 6)}));
            break;
        case icZapisz:
            p.setPen(QPen(QColor(40, 60, 120), 1));
            p.setBrush(QColor(70, 100, 180));
            p.drawRect(QRectF(1.5, 1.5, 13, 13));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, 1.5, 7, 5));
            p.fillRect(QRectF(4, 10, 8, 4), QColor(220, 220, 220));
            break;
        case icMail:
            p.setPen(QPen(QColor(90, 90, 90), 1));
            p.setBrush(QColor(250, 240, 200));
            p.drawRect(QRectF(1.5, 3.5, 13, 9));
            p.drawPolyline(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 9), QPointF(14.5, 3.5)}));
            break;
        case icPoprzedni:
            drawArrow(p, true, QColor(40, 120, 200));
            break;
        case icNastepny:
            drawArrow(p, false, QColor(40, 120, 200));
            break;
        default:
            return {};
    }
    return pm;
}

}  // namespace

// The cache is static and keyed by the index alone, so all lists share it. Empty icons are stored
// too, and an index without a picture is tried only once. The empty answer given before a GUI
// application exists is not stored, so a later call can still draw.
QIcon TImageList::icon(int index) const {
    static QHash<int, QIcon> cache;
    if (auto it = cache.constFind(index); it != cache.constEnd()) return *it;
    // Pixmaps need a GUI application; without one there is nothing to draw on.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
    const QPixmap pm = drawIcon(index);
    QIcon ic = pm.isNull() ? QIcon() : QIcon(pm);
    cache.insert(index, ic);
    return ic;
}

QIcon TdmupfwStorage::icon(int index) {
    static const TImageList list;
    return list.icon(index);
}

TdmupfwStorage::TdmupfwStorage(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("dmupfwStorage"));
    dmupfwStorage = this;
    SetSkin();
}

// A module made later takes over the global pointer; the test keeps an older one from clearing it.
TdmupfwStorage::~TdmupfwStorage() {
    if (dmupfwStorage == this) dmupfwStorage = nullptr;
}

QPalette TdmupfwStorage::skinPalette() {
    // This Fusion instance only supplies the starting palette. SetSkin creates another one for the
    // application, which takes ownership of the style it is given.
    static const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p = fusion ? fusion->standardPalette() : QPalette();
    const QColor form = toQColor(KColors.formColor);
    const QColor base = toQColor(KColors.baseColor);
    const QColor button = toQColor(KColors.editButtonColor);
    const QColor hot = toQColor(KColors.hotColor);
    // Lightness runs from 0 to 255, so a form colour below the middle counts as dark and gets
    // white captions. Text inside editors stays black either way, since their ground is white.
    const bool dark = form.lightness() < 128;
    const QColor text = dark ? Qt::white : Qt::black;
    for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, form);
        p.setColor(g, QPalette::Button, button);
        p.setColor(g, QPalette::AlternateBase, hot);
        p.setColor(g, QPalette::Midlight, hot);
        p.setColor(g, QPalette::Light, base.lighter(115));
        p.setColor(g, QPalette::Mid, base.darker(130));
        p.setColor(g, QPalette::Dark, base.darker(160));
        p.setColor(g, QPalette::Shadow, base.darker(250));
        // A disabled field is told from an empty one by its greyed ground.
        p.setColor(g, QPalette::Base, g == QPalette::Disabled ? form.darker(108) : QColor(Qt::white));
        p.setColor(g, QPalette::ToolTipBase, toQColor(KColors.focusedColor));
        p.setColor(g, QPalette::ToolTipText, Qt::black);
        if (g != QPalette::Disabled) {
            p.setColor(g, QPalette::WindowText, text);
            p.setColor(g, QPalette::ButtonText, text);
            p.setColor(g, QPalette::Text, Qt::black);
            // QColor::darker lightens when its factor is below 100: on a dark skin 80 makes the
            // highlight about 1.25 times as bright, on a light one 160 darkens it.
            p.setColor(g, QPalette::Highlight, base.darker(dark ? 80 : 160));
            p.setColor(g, QPalette::HighlightedText, Qt::white);
        }
    }
    // Without a skin colour for it, disabled text keeps the Fusion colours, as the loop leaves
    // these three roles alone in the disabled group.
    if (KColors.disabledTextColor) {
        const QColor dis = toQColor(*KColors.disabledTextColor);
        p.setColor(QPalette::Disabled, QPalette::Text, dis);
        p.setColor(QPalette::Disabled, QPalette::ButtonText, dis);
        p.setColor(QPalette::Disabled, QPalette::WindowText, dis);
    }
    return p;
}

void TdmupfwStorage::SetSkin() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // The style goes first, because changing it can put the application palette back to its
        // defaults. Without a QApplication the whole step is skipped.
        app->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        app->setPalette(skinPalette());
        app->setProperty("kvSkinName", qs(KColors.skinName));
    }
    SetColorsGrid();
}

void TdmupfwStorage::SetColorsGrid() {
    // Layout groups get their look when a window is created (SetLayoutControl); nothing global
    // is kept beyond the application palette.
}

void SetColorsBarMenager(QToolBar* bar) {
    if (!bar) return;
    bar->setMovable(false);
    bar->setFloatable(false);
    // Right clicks end here instead of going to the parent, where a main window would open its
    // menu for hiding tool bars. The disabled toggle action blocks the same entry in a menu opened
    // elsewhere.
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->toggleViewAction()->setEnabled(false);
    bar->setIconSize(QSize(16, 16));
}

void SetColorsButton(QAbstractButton* button) {
    // Buttons draw with the application palette of the skin; a look a window chose on purpose
    // is left alone.
    (void)button;
}

void SetColorsPageControl(QTabWidget* tabs) {
    if (!tabs) return;
    // The slanted tabs of the framework's page controls.
    tabs->setTabShape(QTabWidget::Triangular);
    tabs->setDocumentMode(false);
}

// Works on a copy of the group's current palette, so roles not set here keep their values. A font
// size of zero or less leaves the font alone, and widgets other than QGroupBox get colours only.
void SetLayoutControl(QWidget* group) {
    if (!group) return;
    QPalette p = group->palette();
    const QColor form = toQColor(KColors.formColor);
    for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(g, QPalette::Window, form);
    // A disabled caption keeps the colour of an enabled one.
    p.setColor(QPalette::Disabled, QPalette::WindowText, p.color(QPalette::Active, QPalette::WindowText));
    group->setPalette(p);
    if (auto* box = qobject_cast<QGroupBox*>(group)) {
        QFont f = box->font();
        if (KColors.fontSize > 0) f.setPointSize(KColors.fontSize);
        box->setFont(f);
    }
}

}  // namespace kv
