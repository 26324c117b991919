#pragma once

#include <QSet>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <map>

namespace kv::gui {

// Column filters of the total grid: each filtered column keeps the set of its values that pass,
// compared without regard to letter case. Sorting compares numbers as numbers.
class ColumnFilterProxy final : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    explicit ColumnFilterProxy(QObject* parent = nullptr);

    // The distinct display texts of a column in the source, sorted case-blind; "" for empty cells.
    QStringList columnValues(int column) const;
    // Rows pass only when the column's text is one of `values` (case-blind).
    void setColumnFilter(int column, const QStringList& values);
    void clearColumnFilter(int column);
    bool hasColumnFilter(int column) const { return m_filters.count(column) != 0; }
    QStringList columnFilter(int column) const;

    // Source rows in the order the view shows them (what passes the filters).
    std::vector<int> visibleSourceRows() const;

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

  private:
    QString cellText(int sourceRow, int column) const;

    std::map<int, QSet<QString>> m_filters;  // column -> accepted case-folded texts
};

}  // namespace kv::gui
