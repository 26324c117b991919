#pragma once

#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "app/gui/ColumnFilterProxy.h"
#include "app/gui/MemTableModel.h"

class QToolButton;

namespace kv::gui {

// A header whose sections carry a small filter button at their right edge.
class FilterHeader final : public QHeaderView {
    Q_OBJECT
  public:
    explicit FilterHeader(QWidget* parent = nullptr);
    void setFilterable(bool on) { m_filterable = on; }
    void setFilteredColumns(std::vector<int> columns);
    bool isFiltered(int section) const;

  Q_SIGNALS:
    void filterButtonClicked(int section, QPoint globalPos);

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QRect buttonRect(const QRect& section) const;
    bool m_filterable = false;
    std::vector<int> m_filtered;
};

// A footer summary under one column: the count of rows or the sum of a number field,
// written with the format "0" (a whole number).
struct GridSummary {
    enum Kind { Count, Sum };
    QString field;
    Kind kind = Count;
};

// The grids of the main window: a table view over a MemTable, optionally with column filters
// (value lists, case-blind) and sorting, a footer with summaries, and a navigator with prior
// page, prior, next, last and refresh. A row is one line high unless a cell's text wraps, then
// two; cells show at most two lines and end with an ellipsis. The widest text column takes the
// free width. An active column filter marks its header and shows "Filtr: N z M" by the navigator.
class DataGrid final : public QWidget {
    Q_OBJECT
  public:
    DataGrid(core::MemTable& table, std::vector<GridColumn> columns, std::vector<GridSummary> summaries,
             bool filterAndSort, QWidget* parent = nullptr);
    ~DataGrid() override;

    QTableView* view() const { return m_view; }
    MemTableModel* model() const { return m_model; }
    ColumnFilterProxy* proxy() const { return m_proxy; }
    QString footerText(int column) const;
    // "Filtr: N z M" while a column filter is active, else empty.
    QString filterText() const;

    // Source rows in the order the grid shows them, filtered.
    std::vector<int> visibleRows() const { return m_proxy->visibleSourceRows(); }
    // The table row of the focused grid row, or -1.
    int focusedRow() const;

    // A download writes thousands of rows: the grid stops following the table until resumed.
    void beginUpdate();
    void endUpdate();

    // Shows the value list of a column and filters by the chosen values.
    void showFilterPopup(int column, QPoint globalPos);

  public Q_SLOTS:
    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int checkBoxColumn() const;
    void scheduleFooter();
    void updateFooter();
    void fitRows();
    void layoutFooter();
    void navigate(int step);

    core::MemTable& m_table;
    MemTableModel* m_model;
    ColumnFilterProxy* m_proxy;
    QTableView* m_view;
    FilterHeader* m_header;
    QWidget* m_footer;
    std::vector<QLabel*> m_footerLabels;
    QLabel* m_filterLabel;
    std::vector<int> m_tallRows;  // proxy rows made two lines high
    std::vector<GridSummary> m_summaries;
    QTimer m_footerTimer;
    // The navigator's pictures are put on its buttons when the grid is first shown: a grid on a
    // tab nobody opened needs none, and under a desktop's icon theme each is a search of the
    // theme's folders.
    std::vector<std::pair<QToolButton*, QStyle::StandardPixmap>> m_pendingPictures;
};

}  // namespace kv::gui
