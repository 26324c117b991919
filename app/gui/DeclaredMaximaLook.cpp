/*
 * Adds a computed column of declared maxima to a group grid and marks the rows that exceed them.
 * Both callbacks ask the maxima source anew on each call, so changed maxima need no new column or
 * row look, only a call to showDeclared.
 */
#include "app/gui/DeclaredMaximaLook.h"

#include "app/core/ResultTables.h"
#include "app/gui/DataGrid.h"
#include "framework/gui/FwLook.h"
#include "framework/gui/QtText.h"

namespace kv::gui {
namespace {

// Also the key by which showDeclared finds the column, so the header text must stay equal to it.
const QString kCaption = QStringLiteral("Zadekl.");

// Gives nullopt for a row outside the table or an ID cell that holds no int; the column then stays
// blank there.
std::optional<int> rowId(const core::MemTable& groups, int row) {
    if (row < 0 || row >= groups.recordCount()) return std::nullopt;
    const kv::core::FieldValue idValue = groups.cell(row, groups.requireField(core::fld::ID));
    const int* id = std::get_if<int>(&idValue);
    return id ? std::optional<int>(*id) : std::nullopt;
}

}  // namespace

GridColumn declaredColumn(const core::MemTable& groups, MaximaSource maksima) {
    GridColumn c;
    c.caption = kCaption;
    c.width = 70;
    // The table is captured by reference and must outlive the column.
    c.computed = [&groups, maksima = std::move(maksima)](int row) -> QVariant {
        const auto id = rowId(groups, row);
        if (!id) return {};
        const auto maximum = core::declaredMaximum(maksima(), *id);
        return maximum ? QVariant(*maximum) : QVariant();
    };
    return c;
}

void markExceededRows(DataGrid& grid, MaximaSource maksima) {
    const core::MemTable& groups = grid.model()->table();
    grid.model()->setRowLook([&groups, maksima = std::move(maksima)](int row) -> std::optional<RowLook> {
        // The comparison itself is the core's, the same the error log and the exports use.
        for (const auto& check : core::compareWithMaxima(groups, maksima()))
            if (check.row == row && check.exceeded())
                return RowLook{obowColorSets().warning.normal, qs(core::exceededText(check))};
        // No look of its own: the row is within its maximum or was not compared.
        return std::nullopt;
    });
}

void showDeclared(DataGrid& grid, const core::KntrhMaksima& maksima) {
    for (int c = 0; c < grid.model()->columnCount(); ++c)
        if (grid.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == kCaption)
            grid.view()->setColumnHidden(c, !core::maximaKnown(maksima));
    // The row look holds no copy of the maxima, so the model must be told that its answers may
    // differ now.
    grid.model()->lookChanged();
}

}  // namespace kv::gui
