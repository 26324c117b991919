/*
 * Shows an already computed comparison of two kept downloads as four read-only tables on tabs, and
 * saves it as a workbook. The constructor stores both summaries and the comparison, builds the
 * tables with the helpers at the top, then calls fillGroups and fillAnimals once; nothing refills
 * them later. The column order is fixed in two places, the headings in the constructor and the
 * cell order in the fill functions, and both have to change together. zapiszXls works from the
 * stored comparison, not from the cells.
 */
#include "app/gui/CompareWindow.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "app/gui/ArchiveWindow.h"
#include "framework/core/AppPaths.h"
#include "framework/core/Errors.h"
#include "framework/core/Utf8Path.h"
#include "framework/gui/QtText.h"
#include "framework/gui/SavedFileNotice.h"
#include "framework/gui/TdmupfwStorage.h"
#include "outputs/xls/ComparisonWorkbook.h"

namespace kv::gui {
namespace {

QTableWidget* table(QWidget* parent, const char* name, const QStringList& headers) {
    auto* t = new QTableWidget(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    // One line of text a row, as the main window's grids.
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    t->setWordWrap(false);
    // The count has to be set before the labels: QTableWidget gives labels just to columns that
    // exist.
    t->setColumnCount(static_cast<int>(headers.size()));
    t->setHorizontalHeaderLabels(headers);
    return t;
}

// The returned item has no owner until setItem hands it to a table.
QTableWidgetItem* cell(const std::string& text) {
    return new QTableWidgetItem(qs(text));
}

// No value gives a blank cell, so a missing count is told from a count of 0.
QTableWidgetItem* number(const std::optional<int>& n) {
    auto* i = new QTableWidgetItem(n ? QString::number(*n) : QString());
    i->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return i;
}

void fillAnimalRows(QTableWidget* t, const std::vector<archive::ComparedAnimal>& animals) {
    t->setRowCount(static_cast<int>(animals.size()));
    for (int r = 0; r < static_cast<int>(animals.size()); ++r) {
        const archive::ComparedAnimal& a = animals[static_cast<std::size_t>(r)];
        int c = 0;
        // The order is that of the six headings in `animal`; the pointers spare a copy of each
        // string.
        for (const std::string* text : {&a.numer, &a.stado, &a.grupa, &a.grupaOpis, &a.typ, &a.kierunek})
            t->setItem(r, c++, cell(*text));
    }
    t->resizeColumnsToContents();
}

}  // namespace

// From the body on, read the members: the parameters have been moved from.
TfPorownanie::TfPorownanie(archive::KeptSummary first, archive::KeptSummary second,
                           archive::Comparison comparison, QWidget* parent)
    : QDialog(parent),
      m_first(std::move(first)),
      m_second(std::move(second)),
      m_comparison(std::move(comparison)),
      m_ui(this) {
    setObjectName(QStringLiteral("fPorownanie"));
    setWindowTitle(QStringLiteral("Porównanie pobrań"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    // Producer number and name come from the second download alone, so both summaries are expected
    // to be of one producer.
    QString heading = qs(m_second.producer + " " + m_second.name) + QStringLiteral(": pobranie z ") +
                      archiveMoment(m_first.downloadedAt) + QStringLiteral(" i z ") +
                      archiveMoment(m_second.downloadedAt);
    if (m_comparison.same()) heading += QStringLiteral(" – bez zmian");
    auto* lbNaglowek = new QLabel(heading, this);
    lbNaglowek->setObjectName(QStringLiteral("lbNaglowek"));
    layout->addWidget(lbNaglowek);

    pcPorownanie = new QTabWidget(this);
    pcPorownanie->setObjectName(QStringLiteral("pcPorownanie"));
    // The two count columns are titled with the moments of the downloads, the first before the
    // second.
    gridGrupy =
        table(pcPorownanie, "gridGrupy",
              {QStringLiteral("GT"), QStringLiteral("Zakres wieku"), archiveMoment(m_first.downloadedAt),
               archiveMoment(m_second.downloadedAt), QStringLiteral("Różnica")});
    const QStringList animal = {
        QStringLiteral("Numer identyfikacyjny"), QStringLiteral("Stado"),
        QStringLiteral("Gdzie rozpatrzono"),     QStringLiteral("Rozpatrzono"),
        QStringLiteral("Typ użytkowy"),          QStringLiteral("Kierunek użytkowania")};
    gridPrzybyle = table(pcPorownanie, "gridPrzybyle", animal);
    gridUbyle = table(pcPorownanie, "gridUbyle", animal);
    gridZmiany =
        table(pcPorownanie, "gridZmiany",
              {QStringLiteral("Numer identyfikacyjny"), QStringLiteral("Stado"),
               QStringLiteral("Grupa przed"), QStringLiteral("Grupa po"), QStringLiteral("Typ przed"),
               QStringLiteral("Typ po"), QStringLiteral("Kierunek przed"), QStringLiteral("Kierunek po")});
    pcPorownanie->addTab(gridGrupy, QStringLiteral("Grupy"));
    pcPorownanie->addTab(gridPrzybyle, QStringLiteral("Przybyłe (%1)").arg(m_comparison.came.size()));
    pcPorownanie->addTab(gridUbyle, QStringLiteral("Ubyłe (%1)").arg(m_comparison.left.size()));
    pcPorownanie->addTab(gridZmiany, QStringLiteral("Zmiany (%1)").arg(m_comparison.changed.size()));
    layout->addWidget(pcPorownanie, 1);

    auto* buttons = new QHBoxLayout;
    btZapiszXls = new QPushButton(QStringLiteral("Zapisz XLS"), this);
    btZapiszXls->setObjectName(QStringLiteral("btZapiszXls"));
    btZapiszXls->setIcon(TdmupfwStorage::icon(icExcel));
    // Without this, Enter could press "Zapisz XLS"; now it falls to "Zamknij", which keeps the
    // auto-default a dialog gives its buttons.
    btZapiszXls->setAutoDefault(false);
    btZamknij = new QPushButton(QStringLiteral("Zamknij"), this);
    btZamknij->setObjectName(QStringLiteral("btZamknij"));
    btZamknij->setIcon(TdmupfwStorage::icon(icZamknij));
    buttons->addWidget(btZapiszXls);
    buttons->addStretch(1);
    buttons->addWidget(btZamknij);
    layout->addLayout(buttons);
    connect(btZapiszXls, &QPushButton::clicked, this, [this] { zapiszXls(); });
    connect(btZamknij, &QPushButton::clicked, this, &QDialog::accept);

    fillGroups();
    fillAnimals();
    resize(960, 560);
}

void TfPorownanie::fillGroups() {
    const auto& groups = m_comparison.groups;
    gridGrupy->setRowCount(static_cast<int>(groups.size()));
    for (int r = 0; r < static_cast<int>(groups.size()); ++r) {
        const archive::GroupDifference& g = groups[static_cast<std::size_t>(r)];
        gridGrupy->setItem(r, 0, cell(g.gt));
        gridGrupy->setItem(r, 1, cell(g.zakres));
        gridGrupy->setItem(r, 2, number(g.before));
        gridGrupy->setItem(r, 3, number(g.after));
        // A row without a count in either download (a heading) has no difference to show.
        std::optional<int> difference;
        if (g.before || g.after) difference = g.difference();
        QTableWidgetItem* d = number(difference);
        // A difference of 3 becomes a bold green "+3" and one of -2 a bold red "-2", whose sign
        // QString::number already writes. Zero stays a plain "0".
        if (difference && *difference != 0) {
            d->setText((*difference > 0 ? QStringLiteral("+") : QString()) + QString::number(*difference));
            d->setForeground(*difference > 0 ? QColor(0, 128, 0) : QColor(192, 0, 0));
            QFont bold = d->font();
            bold.setBold(true);
            d->setFont(bold);
        }
        gridGrupy->setItem(r, 4, d);
    }
    gridGrupy->resizeColumnsToContents();
}

// The animals that came and left share one layout; a changed animal gets a row with its old and
// new values next to each other.
void TfPorownanie::fillAnimals() {
    fillAnimalRows(gridPrzybyle, m_comparison.came);
    fillAnimalRows(gridUbyle, m_comparison.left);
    const auto& changed = m_comparison.changed;
    gridZmiany->setRowCount(static_cast<int>(changed.size()));
    for (int r = 0; r < static_cast<int>(changed.size()); ++r) {
        const archive::AnimalChange& c = changed[static_cast<std::size_t>(r)];
        gridZmiany->setItem(r, 0, cell(c.after.numer));
        gridZmiany->setItem(r, 1, cell(c.after.stado));
        const std::pair<const std::string*, const std::string*> pairs[] = {
            {&c.before.grupa, &c.after.grupa},
            {&c.before.typ, &c.after.typ},
            {&c.before.kierunek, &c.after.kierunek}};
        // Columns 0 and 1 are taken, so the pairs land on 2 and 3 for the group, 4 and 5 for the
        // type, 6 and 7 for the direction.
        int column = 2;
        for (const auto& [was, is] : pairs) {
            QTableWidgetItem* after = cell(*is);
            // Just the new value is set in bold, and just where it differs: an animal that changed
            // its group but kept type and direction has one bold cell.
            if (*was != *is) {
                QFont bold = after->font();
                bold.setBold(true);
                after->setFont(bold);
            }
            gridZmiany->setItem(r, column++, cell(*was));
            gridZmiany->setItem(r, column++, after);
        }
    }
    gridZmiany->resizeColumnsToContents();
}

QString TfPorownanie::zapiszXls() {
    const std::filesystem::path file =
        pathFromUtf8(Path_EXPORT) / pathFromUtf8(xls::comparisonFileName(m_first, m_second));
    try {
        // Makes the export folder when it is missing; one that exists is no error.
        std::filesystem::create_directories(file.parent_path());
        xls::writeComparisonWorkbook(file, m_first, m_second, m_comparison);
    } catch (const std::exception& e) {
        // Reached for a failure of the folder as well as of the workbook. The empty result tells
        // the caller that there is no file to name.
        m_ui.message("Błąd...", std::string("Nie zapisano pliku: ") + e.what(), MessageIcon::Error);
        return {};
    }
    const QString shown = qs(utf8FromPath(file));
    // openFolder is read at this moment, so it can be set after the window is built.
    showSavedFileNotice(this, QStringLiteral("Informacja"), shown, openFolder);
    return shown;
}

}  // namespace kv::gui
