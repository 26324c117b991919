#pragma once

#include <memory>
#include <string>

#include "app/core/DeclaredMaxima.h"

namespace kv::core {
class MemTable;
}

namespace kv::report {

struct ReportTemplate;

// The field of the declared maximum in the table the group print of the total binds.
inline constexpr const char* DeclaredField = "Zadekl";
// True for a row whose count is above its declared maximum.
inline constexpr const char* ExceededField = "Przekroczono";

// A copy of a group table with one more integer field "Zadekl": each row's declared maximum,
// empty where none limits it.
std::unique_ptr<core::MemTable> declaredGroupTable(const core::MemTable& groups,
                                                   const core::KntrhMaksima& maksima);

// Makes room in the master band `masterBand` (with its header and footer) for a column
// "Zadekl." at its right edge: the column of the group label ("GT" of `dataSet`) gives up the
// width, the columns to its right move left. A template without that band or column is left
// as it is.
void addDeclaredColumn(ReportTemplate& report, const std::string& masterBand, const std::string& dataSet);

}  // namespace kv::report
