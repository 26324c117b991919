/*
 * Shows the kept downloads in a filterable grid and lets the user open, compare, chart or delete
 * them. The window holds the full list in m_all and the rows that pass the filter in m_shown; the
 * grid's model reads m_shown in place, and the selection is turned into pointers into it. Each
 * change of the filter or the list goes through applyFilter, which refills m_shown, resets the
 * model, selects a row and updates the buttons. Commands that read or change the archive run
 * inside guarded, which turns a KvError into a message. Opening a download closes the window first
 * and then calls the hook supplied by the caller.
 */
#include "app/gui/ArchiveWindow.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "app/core/ResultTables.h"
#include "app/gui/CompareWindow.h"
#include "app/gui/TrendWindow.h"
#include "framework/core/Errors.h"
#include "framework/gui/QtText.h"
#include "framework/gui/TdmupfwStorage.h"

namespace kv::gui {
namespace {

constexpr const char* kTitle = "Archiwum";
constexpr std::string_view kSubRow = "  - ";

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Drops the sub-row marker and then the spaces at both ends, so "  - Krowy " becomes "Krowy". Text
// made only of spaces gives an empty string, which setRows takes as a group without a column.
std::string trimmed(std::string text) {
    if (text.rfind(kSubRow, 0) == 0) text.erase(0, kSubRow.size());
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A group's count as the batch summary reads it: a sub-row counts its "Inf. dod.".
std::optional<int> countOf(const archive::GroupCount& g) {
    return g.gt.rfind(kSubRow, 0) == 0 ? g.iloscPom : g.ilosc;
}

// The order must match the fixed headers in setRows. FirstGroup is 7, the number of fixed columns,
// and so the offset at which the group columns begin.
enum Column { Producent, Nazwa, StanNa, DobrostanNa, Pobrano, Stada, Zwierzeta, FirstGroup };

}  // namespace

// The shown downloads as the grid reads them, row by row on demand: an office's archive holds
// thousands, and the filter re-reads them with every key.
class KeptListModel final : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;

    // Keeps a pointer to the caller's vector, not a copy, so the vector must live as long as the
    // model shows it. The columns are rebuilt along with the rows, since a filter can add or
    // remove groups; the reset tells the view to forget both.
    void setRows(const std::vector<archive::KeptSummary>& rows) {
        beginResetModel();
        m_rows = &rows;
        // A column for every group the rows counted, in the catalogue's order.
        std::map<int, std::string> groups;
        // The map sorts the columns by group ID and gives each ID one column. When rows carry
        // different labels for the same ID, the first one met stays, because emplace does not
        // overwrite.
        for (const archive::KeptSummary& s : rows)
            for (const archive::GroupCount& g : s.groups)
                if (std::string label = trimmed(g.gt); !label.empty()) groups.emplace(g.id, std::move(label));
        m_groups.clear();
        m_headers = {QStringLiteral("Producent"),    QStringLiteral("Nazwa"),   QStringLiteral("Stan na"),
                     QStringLiteral("Dobrostan na"), QStringLiteral("Pobrano"), QStringLiteral("Stada"),
                     QStringLiteral("Zwierzęta")};
        for (const auto& [id, label] : groups) {
            m_groups.push_back(id);
            m_headers << QString::number(id) + QLatin1Char(' ') + qs(label);
        }
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A valid parent has no children because the table is flat. The pointer is null until the
        // first setRows.
        return parent.isValid() || !m_rows ? 0 : static_cast<int>(m_rows->size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= m_headers.size())
            return {};
        return m_headers[section];
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        // From Stada on, the columns hold numbers and are aligned right; those before it hold text
        // and dates.
        if (role == Qt::TextAlignmentRole)
            return index.column() >= Stada ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                           : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return {};
        const archive::KeptSummary& s = (*m_rows)[static_cast<std::size_t>(index.row())];
        switch (index.column()) {
            case Producent:
                return qs(s.producer);
            case Nazwa:
                return qs(s.name);
            case StanNa:
                return archiveDate(s.stateDate);
            case DobrostanNa:
                return archiveDate(s.welfareDate);
            case Pobrano:
                return archiveMoment(s.downloadedAt);
            case Stada:
                return s.herds;
            case Zwierzeta:
                return s.animals;
            default:
                break;
        }
        // Group columns follow the fixed ones: column 9 reads m_groups[2].
        const int id = m_groups[static_cast<std::size_t>(index.column() - FirstGroup)];
        // A download that lacks the group, or has it without a count, leaves the cell empty, so a
        // missing value is not mistaken for a zero.
        for (const archive::GroupCount& g : s.groups)
            if (g.id == id)
                if (const std::optional<int> count = countOf(g)) return *count;
        return {};
    }

  private:
    const std::vector<archive::KeptSummary>* m_rows = nullptr;
    std::vector<int> m_groups;  // catalogue ID of each group column
    QStringList m_headers;
};

// A value that is not a calendar moment gives an empty string, and so an empty cell. Seconds are
// dropped: 5 March 2024, 07:04:59 reads "05.03.2024 07:04".
QString archiveMoment(TDateTime moment) {
    if (!isCalendarMoment(moment)) return {};
    const DateParts p = DecodeDateTime(moment);
    return archiveDate(moment) + QLatin1Char(' ') + twoDigits(p.hour) + QLatin1Char(':') +
           twoDigits(p.minute);
}

QString archiveDate(TDateTime date) {
    if (!isCalendarMoment(date)) return {};
    const DateParts p = DecodeDateTime(date);
    return twoDigits(p.day) + QLatin1Char('.') + twoDigits(p.month) + QLatin1Char('.') +
           QStringLiteral("%1").arg(p.year, 4, 10, QLatin1Char('0'));
}

TfArchiwum::TfArchiwum(archive::Archive& archive, ArchiveWindowHooks hooks, QWidget* parent)
    : QDialog(parent), m_archive(archive), m_hooks(std::move(hooks)), m_ui(this) {
    setObjectName(QStringLiteral("fArchiwum"));
    setWindowTitle(QStringLiteral("Archiwum"));
    setModal(true);
    // Comparison and trend fall back to the program's own windows, while a caller can supply
    // others. The open hook has no fallback: without it the open button stays disabled and a
    // double click does nothing.
    if (!m_hooks.showComparison)
        m_hooks.showComparison = [](QWidget* p, const archive::KeptSummary& a, const archive::KeptSummary& b,
                                    const archive::Comparison& c) {
            TfPorownanie window(a, b, c, p);
            window.exec();
        };
    if (!m_hooks.showTrend)
        m_hooks.showTrend = [](QWidget* p, const report::TrendData& trendData) {
            TfTrend window(trendData, p);
            window.exec();
        };

    auto* layout = new QVBoxLayout(this);
    auto* filterRow = new QHBoxLayout;
    edProducent = new QLineEdit(this);
    edProducent->setObjectName(QStringLiteral("edProducent"));
    edProducent->setPlaceholderText(QStringLiteral("numer lub nazwa"));
    edProducent->setClearButtonEnabled(true);
    auto* filterLabel = new QLabel(QStringLiteral("Producent"), this);
    filterLabel->setBuddy(edProducent);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(edProducent, 1);
    layout->addLayout(filterRow);

    m_model = new KeptListModel(this);
    gridArchiwum = new QTableView(this);
    gridArchiwum->setObjectName(QStringLiteral("gridArchiwum"));
    gridArchiwum->setModel(m_model);
    gridArchiwum->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridArchiwum->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridArchiwum->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gridArchiwum->verticalHeader()->hide();
    gridArchiwum->verticalHeader()->setDefaultSectionSize(gridArchiwum->fontMetrics().height() + 6);
    gridArchiwum->setWordWrap(false);
    layout->addWidget(gridArchiwum, 1);

    auto* buttons = new QHBoxLayout;
    // A negative picture number means a button without an icon.
    auto button = [this, buttons](const char* name, const char* caption, int picture) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        if (picture >= 0) b->setIcon(TdmupfwStorage::icon(picture));
        // Push buttons in a dialog are auto-default unless told otherwise, so pressing Enter in
        // the filter field could otherwise trigger one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btOtworz = button("btOtworz", "Otwórz", icPobierz);
    btOtworz->setToolTip(QStringLiteral("Pokaż wybrane pobranie w oknie głównym"));
    btPorownaj = button("btPorownaj", "Porównaj", -1);
    btPorownaj->setToolTip(
        QStringLiteral("Porównaj dwa zaznaczone pobrania producenta albo wybrane z poprzednim"));
    btTrend = button("btTrend", "Trend", -1);
    btTrend->setToolTip(QStringLiteral("Liczebność grup producenta we wszystkich jego pobraniach"));
    btUsun = button("btUsun", "Usuń", icWyczysc);
    buttons->addStretch(1);
    btZamknij = button("btZamknij", "Zamknij", icZamknij);
    layout->addLayout(buttons);

    connect(edProducent, &QLineEdit::textChanged, this, &TfArchiwum::applyFilter);
    // This has to come after setModel, which gives the view a new selection model; a connection to
    // the earlier one would miss the user's selections.
    connect(gridArchiwum->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfArchiwum::updateCommands);
    connect(gridArchiwum, &QTableView::doubleClicked, this, &TfArchiwum::otworz);
    connect(btOtworz, &QPushButton::clicked, this, &TfArchiwum::otworz);
    connect(btPorownaj, &QPushButton::clicked, this, &TfArchiwum::porownaj);
    connect(btTrend, &QPushButton::clicked, this, &TfArchiwum::trend);
    connect(btUsun, &QPushButton::clicked, this, &TfArchiwum::usun);
    connect(btZamknij, &QPushButton::clicked, this, &QDialog::reject);
    resize(1000, 520);
    // Comes last because it fills the grid and updates the buttons, which must all exist by then.
    reload();
}

// Only KvError is caught; other exceptions pass through. A return inside the command leaves just
// the command, not the method that called guarded.
void TfArchiwum::guarded(const std::function<void()>& command) {
    try {
        command();
    } catch (const KvError& e) {
        m_ui.message(kTitle, e.what(), MessageIcon::Error);
    }
}

void TfArchiwum::reload() {
    // If listing fails, m_all keeps its earlier contents, since the assignment happens only after
    // list() has returned. The filter is then applied to those.
    guarded([this] { m_all = m_archive.list(); });
    applyFilter();
}

// The producer's number must begin with the wanted text, while the name may contain it anywhere in
// either case. Typing "123" finds number 123456789 but not 991234567, unless that producer's name
// contains "123". Empty or blank text shows everything.
void TfArchiwum::applyFilter() {
    const QString wanted = edProducent->text().trimmed();
    m_shown.clear();
    for (const archive::KeptSummary& s : m_all)
        if (wanted.isEmpty() || qs(s.producer).startsWith(wanted) ||
            qs(s.name).contains(wanted, Qt::CaseInsensitive))
            m_shown.push_back(s);

    m_model->setRows(m_shown);
    gridArchiwum->resizeColumnsToContents();
    // The model reset has cleared the selection, so the first row is chosen to give the commands
    // something to work on.
    if (!m_shown.empty()) gridArchiwum->selectRow(0);
    // Called directly because an empty result selects no row, and the buttons would otherwise keep
    // their earlier state.
    updateCommands();
}

// Returns the selected rows in grid order, whatever order they were clicked in. The pointers lead
// into m_shown and are valid only until the next applyFilter, so a command that refilters must
// copy what it needs first.
std::vector<const archive::KeptSummary*> TfArchiwum::selected() const {
    std::vector<int> rows;
    for (const QModelIndex& index : gridArchiwum->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    std::vector<const archive::KeptSummary*> out;
    for (int r : rows)
        if (r >= 0 && r < static_cast<int>(m_shown.size()))
            out.push_back(&m_shown[static_cast<std::size_t>(r)]);
    return out;
}

void TfArchiwum::updateCommands() {
    const std::size_t count = selected().size();
    btOtworz->setEnabled(count == 1 && m_hooks.open);
    // Two rows enable the button even when their producers differ; porownaj checks that and
    // explains it to the user.
    btPorownaj->setEnabled(count == 1 || count == 2);
    btTrend->setEnabled(count >= 1);
    btUsun->setEnabled(count == 1);
}

void TfArchiwum::otworz() {
    const auto rows = selected();
    if (rows.size() != 1 || !m_hooks.open) return;
    // The ID, the hook and the archive reference are taken into locals so that nothing after
    // accept() depends on this window or on the row pointers.
    const archive::KeptId id = rows.front()->id;
    const auto open = m_hooks.open;
    archive::Archive& kept = m_archive;
    // The main window is under this one: it shows the download once this window has gone.
    accept();
    open(kept, id);
}

void TfArchiwum::porownaj() {
    const auto rows = selected();
    if (rows.empty() || rows.size() > 2) {
        m_ui.message(kTitle, "Zaznacz jedno pobranie albo dwa pobrania jednego producenta.",
                     MessageIcon::Information);
        return;
    }
    // Both ways of choosing end with the older download in first and the newer in second, so the
    // comparison runs forward in time.
    guarded([this, &rows] {
        std::optional<archive::KeptSummary> first, second;
        if (rows.size() == 2) {
            if (rows[0]->producer != rows[1]->producer) {
                m_ui.message(kTitle, "Porównać można tylko dwa pobrania tego samego producenta.",
                             MessageIcon::Information);
                return;
            }
            first = *rows[0];
            second = *rows[1];
            // Grid order need not be time order. With rows from May and March selected in that
            // order, the swap puts March first; equal times keep the grid order.
            if (second->downloadedAt < first->downloadedAt) std::swap(first, second);
        } else {
            second = *rows[0];
            const std::optional<archive::KeptId> before = m_archive.previous(second->id);
            if (before) first = m_archive.summary(*before);
            // Covers both the case of no earlier download and the case where its summary is not
            // there.
            if (!first) {
                m_ui.message(kTitle,
                             "W archiwum nie ma wcześniejszego pobrania producenta " + second->producer +
                                 ". Zaznacz dwa pobrania, aby je porównać.",
                             MessageIcon::Information);
                return;
            }
        }
        // Both downloads are loaded in full before anything is shown, so a failure in either one
        // ends in the message from guarded and no comparison window opens.
        core::ResultTables before;
        core::ResultTables after;
        m_archive.load(first->id, before);
        m_archive.load(second->id, after);
        m_hooks.showComparison(this, *first, *second, archive::compare(before, after));
    });
}

void TfArchiwum::trend() {
    const auto rows = selected();
    if (rows.empty()) return;
    // With several rows selected, the topmost one decides the producer.
    const std::string producer = rows.front()->producer;
    guarded([this, &producer] {
        // Read from the archive and not from m_shown, so the filter and the selection do not
        // narrow the trend.
        const std::vector<archive::KeptSummary> kept = m_archive.list(producer);
        const std::vector<archive::TrendPoint> points = m_archive.trend(producer);
        if (kept.empty() || points.empty()) return;
        // The newest download says which practices and maxima the producer has now.
        const archive::KeptSummary& newest = kept.front();
        m_hooks.showTrend(this,
                          report::trendData(producer, newest.name, points, newest.switches, newest.maksima));
    });
}

void TfArchiwum::usun() {
    const auto rows = selected();
    if (rows.size() != 1) return;
    // A copy, because applyFilter below empties m_shown, to which the row pointer leads.
    const archive::KeptSummary chosen = *rows.front();
    // No is the default: the download cannot be had again from the registry as it was.
    if (!m_ui.confirm("Pytanie", "Usunąć z archiwum pobranie producenta " + chosen.producer + " z " +
                                     us(archiveMoment(chosen.downloadedAt)) + "?"))
        return;
    guarded([this, &chosen] {
        // Removal comes first: if it throws, the list and the grid stay as they were. Afterwards
        // the entry is dropped from m_all, which saves reading the whole archive again.
        m_archive.remove(chosen.id);
        // The position must be noted before applyFilter, which resets the grid and selects row 0.
        const int row = gridArchiwum->currentIndex().row();
        std::erase_if(m_all, [&chosen](const archive::KeptSummary& s) { return s.id == chosen.id; });
        applyFilter();
        if (row >= 0 && m_model->rowCount() > 0)
            gridArchiwum->selectRow(std::min(row, m_model->rowCount() - 1));
    });
}

void showArchiveWindow(QWidget* parent, UserInterface& ui, ArchiveWindowHooks hooks) {
    // Declared before the window, which holds a reference to the archive, so the archive outlives
    // it and is still there for the open hook that otworz calls after accept().
    std::unique_ptr<archive::Archive> kept;
    try {
        kept = archive::Archive::open(archive::defaultArchivePath(), ui,
                                      archive::ArchiveSettings::fromProgramIni());
    } catch (const KvError& e) {
        // The archive's own errors name the file and what failed.
        ui.message(kTitle, e.what(), MessageIcon::Error);
        return;
    }
    TfArchiwum window(*kept, std::move(hooks), parent);
    window.exec();
}

}  // namespace kv::gui
