#pragma once

#include <filesystem>
#include <string>

#include "app/archive/Archive.h"
#include "app/archive/Compare.h"

namespace kv::xls {

// "Porównanie-<producer> <date1> <date2>.XLS": the producer as exportFileProducer() gives it,
// the two downloads' times as the exports write their time stamps.
std::string comparisonFileName(const archive::KeptSummary& first, const archive::KeptSummary& second);

// The comparison as a workbook: a sheet "Grupy" (the group counts side by side with their
// differences), "Przybyłe", "Ubyłe" and "Zmiany" (group or usage before and after). Written
// atomically; throws IoError or KvError when it cannot be written, an earlier file then stays.
void writeComparisonWorkbook(const std::filesystem::path& file, const archive::KeptSummary& first,
                             const archive::KeptSummary& second, const archive::Comparison& comparison);

}  // namespace kv::xls
