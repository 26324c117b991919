#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/UserInterface.h"

namespace kv::core {
class MemTable;
class ResultTables;
}  // namespace kv::core

namespace kv::download {

class HerdDownload;

// A message box as the user saw it.
struct RecordedMessage {
    std::string title;
    std::string text;
    MessageIcon icon = MessageIcon::None;
};

// The result of a download as one JSON document:
//   {"producer": {mdProducent}, "slots": [{"slot", "code", "readout": [...], "groups": [...]}],
//    "errors": [error-log lines], "messages": [{"title", "text"}]}
// Slot 0 (the total) and every herd slot in use are listed. Read-out rows carry every field
// of their table, group rows "ID", "GT", "ZakresWieku", "Ilosc", "IloscPom", "STADO"; dates
// are "yyyy-mm-dd" and empty values null.
nlohmann::ordered_json resultJson(const core::ResultTables& tables, const HerdDownload& download,
                                  const std::vector<RecordedMessage>& messages);

// The same document as text, exactly resultJson(...).dump(2) with invalid UTF-8 replaced and a
// final newline, handed to `out` piece by piece as it is made: one row at a time is in memory,
// never the whole document.
void writeResultJson(const core::ResultTables& tables, const HerdDownload& download,
                     const std::vector<RecordedMessage>& messages,
                     const std::function<void(std::string_view)>& out);

// The rows of a table as JSON objects, with the fields named (all when `fields` is empty).
nlohmann::ordered_json tableRowsJson(const core::MemTable& table,
                                     const std::vector<std::string>& fields = {});

}  // namespace kv::download
