/*
 * Presents a MemTable to Qt views, with a row for each record and a column for each GridColumn.
 * Cells are read from the table on demand, and as its observer the model turns the table's before
 * and after notices into Qt's begin and end calls. While m_frozen is above zero the model reports
 * no rows and forwards no notices; the reset in the last thaw() makes the views read everything
 * again.
 */
#include "app/gui/MemTableModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include "framework/gui/QtText.h"

namespace kv::gui {

MemTableModel::MemTableModel(core::MemTable& table, std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_table(table), m_columns(std::move(columns)) {
    // m_fields runs parallel to m_columns; -1 marks a computed column, which has no field in the
    // table.
    for (const auto& c : m_columns) m_fields.push_back(c.computed ? -1 : m_table.requireField(us(c.field)));
    m_table.addObserver(this);
}

MemTableModel::~MemTableModel() {
    // The table must outlive the model, and without this call it would go on notifying a destroyed
    // observer.
    m_table.removeObserver(this);
}

int MemTableModel::columnOfField(const QString& field) const {
    const int f = m_table.fieldIndex(us(field));
    // Must come before the search: a negative index could match the -1 of a computed column.
    if (f < 0) return -1;
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i] == f) return static_cast<int>(i);
    return -1;
}

void MemTableModel::setMarkField(const QString& field) {
    m_markField = field.isEmpty() ? -1 : m_table.requireField(us(field));
}

int MemTableModel::rowCount(const QModelIndex& parent) const {
    // Records have no children, so a valid parent has no rows.
    return parent.isValid() || m_frozen ? 0 : m_table.recordCount();
}

int MemTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QString MemTableModel::displayText(const core::FieldValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return qs(*s);
    return qs(core::MemTable::toText(value));
}

bool MemTableModel::rowMarked(int row) const {
    if (m_markField < 0) return false;
    const core::FieldValue& v = m_table.cell(row, m_markField);
    // Only a bool that is true marks the row; a value of another type leaves it unmarked.
    const bool* b = std::get_if<bool>(&v);
    return b && *b;
}

QVariant MemTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_table.recordCount()) return {};
    const GridColumn& col = m_columns[static_cast<size_t>(index.column())];
    // Asked anew for each role of each cell, so the callback should be cheap. Its background and
    // non-empty tool tip win over the column's own answers below.
    const std::optional<RowLook> look = m_rowLook ? m_rowLook(index.row()) : std::nullopt;
    if (look && role == Qt::BackgroundRole) return QBrush(look->background);
    if (look && role == Qt::ToolTipRole && !look->toolTip.isEmpty()) return look->toolTip;
    // Has to return before the cell is read, because the field index of a computed column is -1.
    if (col.computed) {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::ToolTipRole:
            case SortRole:
                return col.computed(index.row());
            case Qt::ForegroundRole:
                return QBrush(QColor(Qt::black));
            case Qt::TextAlignmentRole:
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            default:
                return {};
        }
    }
    const core::FieldValue& v = m_table.cell(index.row(), m_fields[static_cast<size_t>(index.column())]);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            // A check box column shows its state through CheckStateRole alone, with no text beside
            // it.
            if (col.checkBox) return {};
            return displayText(v);
        case Qt::CheckStateRole:
            if (!col.checkBox) return {};
            return std::holds_alternative<bool>(v) && std::get<bool>(v) ? Qt::Checked : Qt::Unchecked;
        case SortRole:
            // Hands out the native type so that numbers sort as numbers: 9 comes before 10, while
            // as text "10" would come before "9".
            if (const int* i = std::get_if<int>(&v)) return *i;
            if (const double* d = std::get_if<double>(&v)) return *d;
            if (const bool* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
            if (const auto* s = std::get_if<std::string>(&v)) return qs(*s);
            return {};
        case Qt::FontRole:
            if (rowMarked(index.row())) {
                QFont f;
                f.setBold(true);
                f.setItalic(true);
                return f;
            }
            return {};
        case Qt::ForegroundRole:
            return QBrush(rowMarked(index.row()) ? QColor(Qt::red) : QColor(Qt::black));
        case Qt::TextAlignmentRole: {
            const core::FieldDef& def = m_table.field(m_fields[static_cast<size_t>(index.column())]);
            if (def.type == core::FieldType::Integer || def.type == core::FieldType::SmallInt)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        }
        default:
            return {};
    }
}

bool MemTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole) return false;
    const GridColumn& col = m_columns[static_cast<size_t>(index.column())];
    if (!col.checkBox || !col.editable) return false;
    const bool on = value.toInt() == Qt::Checked;
    // No dataChanged is emitted here; that happens in changed() when the table reports the update.
    m_table.updateCell(index.row(), m_fields[static_cast<size_t>(index.column())], on);
    return true;
}

QVariant MemTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < static_cast<int>(m_columns.size()))
        return m_columns[static_cast<size_t>(section)].caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags MemTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid()) return f;
    const GridColumn& col = m_columns[static_cast<size_t>(index.column())];
    if (col.checkBox && col.editable && !m_table.readOnly()) f |= Qt::ItemIsUserCheckable;
    return f;
}

void MemTableModel::lookChanged() {
    // With no records the last row would be -1, which gives an invalid index.
    if (m_frozen || m_table.recordCount() == 0) return;
    Q_EMIT dataChanged(index(0, 0), index(m_table.recordCount() - 1, columnCount() - 1));
}

void MemTableModel::freeze() {
    // Only the outermost call resets. Two freezes and two thaws take the counter through 1, 2, 1,
    // 0, with a reset at the first and the last. The counter is raised before the reset, so views
    // already find no rows.
    if (m_frozen++ == 0) {
        beginResetModel();
        endResetModel();
    }
}

void MemTableModel::thaw() {
    // A thaw() without a matching freeze() is ignored and cannot push the counter below zero.
    if (m_frozen > 0 && --m_frozen == 0) {
        beginResetModel();
        endResetModel();
    }
}

// Each begin call needs its end call, so the frozen state must not change between a before notice
// and its after notice.
void MemTableModel::aboutToInsert(int row) {
    if (!m_frozen) beginInsertRows({}, row, row);
}
void MemTableModel::inserted(int) {
    if (!m_frozen) endInsertRows();
}
void MemTableModel::aboutToRemove(int row) {
    if (!m_frozen) beginRemoveRows({}, row, row);
}
void MemTableModel::removed(int) {
    if (!m_frozen) endRemoveRows();
}
// Moving row 2 to 5 passes 6 to Qt, while moving 5 to 2 passes 2.
void MemTableModel::aboutToMove(int from, int to) {
    // Qt counts the destination before the move; the table counts it after.
    m_moving = !m_frozen && from != to && beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
}
void MemTableModel::moved(int, int) {
    // m_moving holds whether beginMoveRows() accepted the move; endMoveRows() must not be called
    // after a refusal.
    if (m_moving) endMoveRows();
    m_moving = false;
}
void MemTableModel::changed(int row) {
    if (!m_frozen) Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}
void MemTableModel::aboutToReset() {
    if (!m_frozen) beginResetModel();
}
void MemTableModel::reset() {
    if (!m_frozen) endResetModel();
}

}  // namespace kv::gui
