/*
 * Filters and sorts a grid's rows between the source model and the view. Each filtered column has
 * a set of case-folded texts in m_filters, and a row passes only when all its filtered columns
 * match. The value list, the stored filter and the row test share cellText and the same folding,
 * so a text offered by columnValues matches its rows later.
 */
#include "app/gui/ColumnFilterProxy.h"

#include "app/gui/MemTableModel.h"

namespace kv::gui {

ColumnFilterProxy::ColumnFilterProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(MemTableModel::SortRole);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setSortLocaleAware(true);
}

QString ColumnFilterProxy::cellText(int sourceRow, int column) const {
    const QModelIndex idx = sourceModel()->index(sourceRow, column);
    const QVariant check = idx.data(Qt::CheckStateRole);
    // The check state wins over the display text, so a check box column offers "1" and "0"; a
    // partly checked cell counts as "0".
    if (check.isValid()) return check.toInt() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
    return idx.data(Qt::DisplayRole).toString();
}

QStringList ColumnFilterProxy::columnValues(int column) const {
    QStringList out;
    if (!sourceModel()) return out;
    QSet<QString> seen;
    const int rows = sourceModel()->rowCount();
    for (int r = 0; r < rows; ++r) {
        const QString t = cellText(r, column);
        const QString key = t.toCaseFolded();
        // The first spelling met stands for the rest: "Tak", "TAK", "Nie" gives "Nie" and "Tak".
        if (!seen.contains(key)) {
            seen.insert(key);
            out << t;
        }
    }
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        return QString::localeAwareCompare(a.toCaseFolded(), b.toCaseFolded()) < 0;
    });
    return out;
}

void ColumnFilterProxy::setColumnFilter(int column, const QStringList& values) {
    QSet<QString> set;
    for (const QString& v : values) set.insert(v.toCaseFolded());
    // Replaces the column's earlier set. An empty list stores an empty set, which rejects every
    // row.
    m_filters[column] = std::move(set);
    invalidateFilter();
}

void ColumnFilterProxy::clearColumnFilter(int column) {
    if (m_filters.erase(column)) invalidateFilter();
}

QStringList ColumnFilterProxy::columnFilter(int column) const {
    QStringList out;
    auto it = m_filters.find(column);
    if (it != m_filters.end())
        for (const QString& v : it->second) out << v;
    return out;
}

std::vector<int> ColumnFilterProxy::visibleSourceRows() const {
    std::vector<int> rows;
    const int n = rowCount();
    rows.reserve(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) rows.push_back(mapToSource(index(r, 0)).row());
    return rows;
}

bool ColumnFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    for (const auto& [column, accepted] : m_filters)
        if (!accepted.contains(cellText(sourceRow, column).toCaseFolded())) return false;
    return true;
}

bool ColumnFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariant l = left.data(MemTableModel::SortRole);
    const QVariant r = right.data(MemTableModel::SortRole);
    const bool ln = l.typeId() == QMetaType::Int || l.typeId() == QMetaType::Double;
    const bool rn = r.typeId() == QMetaType::Int || r.typeId() == QMetaType::Double;
    // Two invalid values give false both ways, so the sort treats them as equal.
    if (!l.isValid() || !r.isValid()) return !l.isValid() && r.isValid();  // empty cells first
    // As numbers 9 comes before 10; as text "10" would come first.
    if (ln && rn) return l.toDouble() < r.toDouble();
    return QString::localeAwareCompare(l.toString().toCaseFolded(), r.toString().toCaseFolded()) < 0;
}

}  // namespace kv::gui
