/*
 * Builds a small about window from labels and a picture painted in code, and works out its size
 * and place when it is shown. The constructor creates the labels but leaves the version one empty;
 * FormShow fills it, fits the window to its contents, freezes the size and then centres it. That
 * order matters, since each step uses the result of the one before.
 */
#include "dialogs/gui/TfO_Programie.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include "framework/gui/FwLook.h"

namespace kv::dialogs {

namespace {

// The program's picture is drawn here, so the window needs no image file.
QPixmap programPicture() {
    QPixmap pixmap(420, 140);
    QPainter p(&pixmap);
    QLinearGradient gradient(0, 0, 420, 140);
    gradient.setColorAt(0, QColor(0x2E, 0x7D, 0x32));
    gradient.setColorAt(1, QColor(0xC5, 0xE1, 0xA5));
    p.fillRect(pixmap.rect(), gradient);
    p.setPen(Qt::white);
    QFont font(QStringLiteral("Tahoma"), 26, QFont::Bold);
    p.setFont(font);
    // An empty display name gives way to AppAlias.
    p.drawText(pixmap.rect(), Qt::AlignCenter,
               qs(ProgramDisplayName.empty() ? AppAlias : ProgramDisplayName));
    return pixmap;
}

QFont largeFont(const QWidget* w) {
    QFont f = w->font();
    f.setPointSize(16);
    return f;
}

}  // namespace

TfO_Programie::TfO_Programie(QWidget* parent, FileVersion version, VersionFlags flags)
    : TfbPLUGIN_FORM(parent), m_version(version), m_flags(flags) {
    setObjectName(QStringLiteral("fO_Programie"));
    setWindowTitle(QStringLiteral("O programie"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    auto* layout = new QVBoxLayout(contentArea());
    auto* panel = new QWidget(contentArea());
    panel->setObjectName(QStringLiteral("pnlObraz"));
    auto* panelLayout = new QHBoxLayout(panel);
    imgProgram = new QLabel(panel);
    imgProgram->setObjectName(QStringLiteral("imgProgram"));
    imgProgram->setPixmap(programPicture());
    imgProgram->setAlignment(Qt::AlignCenter);
    panelLayout->addWidget(imgProgram);
    layout->addWidget(panel);

    auto* support = new QHBoxLayout;
    lblPomoc = new QLabel(QStringLiteral("Pomoc techniczna: "), contentArea());
    lblPomoc->setObjectName(QStringLiteral("lblPomoc"));
    lblKontakt = new QLabel(qs(supportContact()), contentArea());
    lblKontakt->setObjectName(QStringLiteral("lblKontakt"));
    lblKontakt->setStyleSheet(QStringLiteral("color: blue;"));
    // Lets the user copy the contact with the mouse.
    lblKontakt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    support->addWidget(lblPomoc);
    support->addWidget(lblKontakt);
    support->addStretch();
    layout->addLayout(support);

    lblWersja = new QLabel(contentArea());
    lblWersja->setObjectName(QStringLiteral("lblWersja"));
    layout->addWidget(lblWersja);

    for (QLabel* l : {lblPomoc, lblKontakt, lblWersja}) l->setFont(largeFont(l));
}

void TfO_Programie::FormShow() {
    TfbPLUGIN_FORM::FormShow();
    // Set before adjustSize(), or the width would be worked out without this text.
    lblWersja->setText(qs(versionLine(m_version, m_flags)));
    adjustSize();
    if (!m_heightReduced) {
        // The design height leaves room for a bottom panel this window does not show.
        m_heightReduced = true;
        // Taken off at the first showing alone. A height of 300 with a minimum hint of 280 ends at
        // 280, not 250, so nothing is squeezed out.
        resize(width(), std::max(minimumSizeHint().height(), height() - 50));
    }
    setFixedSize(size());
    // The size changed after the dialog was placed for its first one: centred again, over the
    // window that opened it, or on the screen.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect area = owner ? owner->frameGeometry() : (screen() ? screen()->availableGeometry() : QRect());
    // Half the size is taken from the centre: a window of 460 by 300 around the centre 500,400
    // starts at 270,250. With neither owner nor screen the area is an empty, invalid rectangle and
    // the window stays put.
    if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}

void Show_O_Programie(QWidget* parent) {
    TfO_Programie window(parent);
    window.exec();
}

}  // namespace kv::dialogs
