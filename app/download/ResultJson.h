#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "framework/core/UserInterface.h"

namespace kv {
class MemTable;
class ResultTables;
}  // namespace kv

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
nlohmann::ordered_json resultJson(const ResultTables& tables, const HerdDownload& download,
                                  const std::vector<RecordedMessage>& messages);

// The rows of a table as JSON objects, with the fields named (all when `fields` is empty).
nlohmann::ordered_json tableRowsJson(const MemTable& table, const std::vector<std::string>& fields = {});

}  // namespace kv::download
