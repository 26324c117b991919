#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "app/core/MemTable.h"

namespace kv::gui {

// One grid column over a table field.
struct GridColumn {
    GridColumn() = default;
    GridColumn(QString field_, QString caption_, bool checkBox_ = false, bool editable_ = false,
               int width_ = 0)
        : field(std::move(field_)),
          caption(std::move(caption_)),
          checkBox(checkBox_),
          editable(editable_),
          width(width_) {}

    QString field;          // the table's field name
    QString caption;        // header text
    bool checkBox = false;  // a boolean shown and edited as a check box
    bool editable = false;
    int width = 0;  // pixels; 0 leaves the view's default
    // A column beside the table's fields (field left empty): its value for each row.
    std::function<QVariant(int row)> computed;
};

// How a row stands out from the others (a declared maximum exceeded).
struct RowLook {
    QColor background;
    QString toolTip;
};

// Shows a MemTable in a view and follows its changes. Dates read "yyyy-mm-dd", empty values
// as empty cells. Boolean check-box columns edit the table through updateCell, so the table's
// after-post callback runs for each tick.
class MemTableModel final : public QAbstractTableModel, private core::MemTableObserver {
    Q_OBJECT
  public:
    // The value to sort and filter by: numbers as numbers, texts as texts.
    static constexpr int SortRole = Qt::UserRole + 1;

    MemTableModel(core::MemTable& table, std::vector<GridColumn> columns, QObject* parent = nullptr);
    ~MemTableModel() override;

    core::MemTable& table() const { return m_table; }
    const std::vector<GridColumn>& columns() const { return m_columns; }
    int fieldOfColumn(int column) const { return m_fields.at(static_cast<size_t>(column)); }
    int columnOfField(const QString& field) const;

    // A field whose true value marks a row (drawn red, bold, italic); empty for none.
    void setMarkField(const QString& field);
    // Rows that stand out: the look of a row, or nullopt for the plain one.
    void setRowLook(std::function<std::optional<RowLook>(int row)> look) { m_rowLook = std::move(look); }
    // What the computed columns and the row looks show has changed.
    void lookChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // While frozen the model ignores the table (a download writes thousands of rows); thaw
    // resets the model once.
    void freeze();
    void thaw();

    static QString displayText(const core::FieldValue& value);

  private:
    void aboutToInsert(int row) override;
    void inserted(int row) override;
    void aboutToRemove(int row) override;
    void removed(int row) override;
    void aboutToMove(int from, int to) override;
    void moved(int from, int to) override;
    void changed(int row) override;
    void aboutToReset() override;
    void reset() override;

    bool rowMarked(int row) const;

    core::MemTable& m_table;
    std::vector<GridColumn> m_columns;
    std::vector<int> m_fields;
    int m_markField = -1;
    std::function<std::optional<RowLook>(int row)> m_rowLook;
    int m_frozen = 0;
    bool m_moving = false;
};

}  // namespace kv::gui
