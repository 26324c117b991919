/*
 * Shows a producer's trend chart in a modal dialog, prints it and saves it as PNG. The view on
 * screen and the printout are drawn by the same report::paintTrend call, with only the target
 * rectangle differing, while the PNG goes through report::saveTrendPng. The dialog owns the trend
 * data and its view only refers to them. Printer check, print dialog and file dialog are
 * replaceable functions the constructor fills in, so a caller may swap them before pressing a
 * button.
 */
#include "app/gui/TrendWindow.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app/gui/ArchiveWindow.h"
#include "framework/core/AppPaths.h"
#include "framework/core/Errors.h"
#include "framework/core/Utf8Path.h"
#include "framework/gui/QtText.h"
#include "framework/gui/SavedFileNotice.h"
#include "framework/gui/TdmupfwStorage.h"

namespace kv::gui {

// Keeps a reference to the trend, not a copy, so the data must outlive any painting. TfTrend
// passes its own member here.
TrendView::TrendView(const report::TrendData& trend, QWidget* parent) : QWidget(parent), m_data(trend) {
    setMinimumSize(480, 280);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void TrendView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    report::paintTrend(painter, QRectF(rect()), m_data);
}

// The trend is moved into m_data first, so everything below reads m_data; the parameter is already
// emptied.
TfTrend::TfTrend(report::TrendData trend, QWidget* parent)
    : QDialog(parent), m_data(std::move(trend)), m_ui(this) {
    setObjectName(QStringLiteral("fTrend"));
    setWindowTitle(QStringLiteral("Trend – ") + m_data.title);
    setModal(true);
    hasPrinter = [] { return !QPrinterInfo::availablePrinterNames().isEmpty(); };
    askPrinter = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    };
    askSaveFileName = [this](const QString& proposed) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Zapisz wykres"), proposed,
                                            QStringLiteral("Obrazy PNG (*.png)"));
    };

    auto* layout = new QVBoxLayout(this);
    pbWykres = new TrendView(m_data, this);
    pbWykres->setObjectName(QStringLiteral("pbWykres"));
    layout->addWidget(pbWykres, 1);
    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* name, const char* caption, int picture) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(TdmupfwStorage::icon(picture));
        // Without this, Enter in the dialog would press one of these buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btDrukuj = button("btDrukuj", "Drukuj", icDrukuj);
    btZapiszPng = button("btZapiszPng", "Zapisz PNG", icZapisz);
    buttons->addStretch(1);
    btZamknij = button("btZamknij", "Zamknij", icZamknij);
    layout->addLayout(buttons);
    connect(btDrukuj, &QPushButton::clicked, this, &TfTrend::drukuj);
    connect(btZapiszPng, &QPushButton::clicked, this, [this] { zapiszPng(); });
    connect(btZamknij, &QPushButton::clicked, this, &QDialog::accept);
    resize(1000, 620);
}

void TfTrend::drukuj() {
    // Without one the print dialog would offer only a file, in English on some systems.
    if (!hasPrinter()) {
        m_ui.message("Informacja",
                     "Brak drukarki w systemie. Dodaj drukarkę w ustawieniach systemu albo zapisz wykres "
                     "do pliku (przycisk \"Zapisz PNG\").",
                     MessageIcon::Information);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Trend ") + m_data.title);
    // Set before the dialog is asked, so landscape is what the user starts from and can still
    // change.
    printer.setPageOrientation(QPageLayout::Landscape);
    if (!askPrinter(printer)) return;
    QPainter painter;
    // Beginning can fail, for instance when the chosen output cannot be opened; nothing has been
    // drawn by then.
    if (!painter.begin(&printer)) {
        m_ui.message("Błąd...", "Nie udało się rozpocząć wydruku.", MessageIcon::Error);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // The viewport is the page in the printer's own pixels, so the chart fills it at any
    // resolution.
    report::paintTrend(painter, QRectF(painter.viewport()), m_data);
    painter.end();
}

// An empty result means either a cancelled dialog or a failed write; only the failure shows a
// message.
QString TfTrend::zapiszPng() {
    QString name = QStringLiteral("Trend-") + m_data.title;
    // These characters are not allowed in Windows file names, and a slash would split the path:
    // "12/3:A" becomes "12_3_A".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString proposed = qs(utf8FromPath(pathFromUtf8(Path_EXPORT) / pathFromUtf8(us(name) + ".png")));
    QString file = askSaveFileName(proposed);
    if (file.isEmpty()) return {};
    // A typed "wykres" becomes "wykres.png", while "wykres.PNG" stays as it is.
    if (!file.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) file += QStringLiteral(".png");
    try {
        report::saveTrendPng(m_data, us(file));
    } catch (const KvError& e) {
        m_ui.message("Błąd...", std::string("Nie zapisano pliku: ") + e.what(), MessageIcon::Error);
        return {};
    }
    showSavedFileNotice(this, QStringLiteral("Informacja"), file, openFolder);
    return file;
}

}  // namespace kv::gui
