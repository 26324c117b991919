#pragma once

#include <functional>

#include "app/core/DeclaredMaxima.h"
#include "app/gui/MemTableModel.h"

namespace kv::gui {

class DataGrid;

// Where the total's group grid reads the maxima of the last download.
using MaximaSource = std::function<const core::KntrhMaksima&()>;

// The column "Zadekl." of the total's group grid: each row's declared maximum.
GridColumn declaredColumn(const core::MemTable& groups, MaximaSource maksima);

// Rows whose count exceeds the declared maximum take the skin's warning colours and the
// tooltip "Przekroczono zadeklarowaną liczbę: 37 > 30".
void markExceededRows(DataGrid& grid, MaximaSource maksima);

// Shows the column "Zadekl." only while maxima are known, and repaints the marks.
void showDeclared(DataGrid& grid, const core::KntrhMaksima& maksima);

}  // namespace kv::gui
