#include "app/download/ResultJson.h"

#include "app/download/HerdDownload.h"
#include "app/core/MemTable.h"
#include "app/core/ResultTables.h"

namespace kv::download {
namespace {

nlohmann::ordered_json cellJson(const FieldDef& field, const FieldValue& value) {
    if (isNull(value)) return nullptr;
    if (field.type == FieldType::Date) return formatDate(std::get<TDateTime>(value));
    if (const auto* i = std::get_if<int>(&value)) return *i;
    if (const auto* b = std::get_if<bool>(&value)) return *b;
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    return MemTable::toText(value);
}

nlohmann::ordered_json rowJson(const MemTable& table, int row, const std::vector<int>& columns) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (int c : columns) out[table.field(c).name] = cellJson(table.field(c), table.cell(row, c));
    return out;
}

}  // namespace

nlohmann::ordered_json tableRowsJson(const MemTable& table, const std::vector<std::string>& fields) {
    std::vector<int> columns;
    if (fields.empty()) {
        for (int c = 0; c < table.fieldCount(); ++c) columns.push_back(c);
    } else {
        for (const auto& name : fields) columns.push_back(table.requireField(name));
    }
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (int r = 0; r < table.recordCount(); ++r) rows.push_back(rowJson(table, r, columns));
    return rows;
}

nlohmann::ordered_json resultJson(const ResultTables& tables, const HerdDownload& download,
                                  const std::vector<RecordedMessage>& messages) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    const MemTable& producer = tables.mdProducent();
    out["producer"] = producer.isEmpty() ? nlohmann::ordered_json::object() : tableRowsJson(producer).at(0);

    static const std::vector<std::string> groupColumns{
        std::string(fld::ID),    std::string(fld::GT),       std::string(fld::ZakresWieku),
        std::string(fld::Ilosc), std::string(fld::IloscPom), std::string(fld::STADO)};
    nlohmann::ordered_json slots = nlohmann::ordered_json::array();
    for (int slot = 0; slot <= tables.slotsInUse(); ++slot) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["slot"] = slot;
        entry["code"] = tables.slot(slot).kod;
        entry["readout"] = tableRowsJson(tables.mdRZ(slot));
        entry["groups"] = tableRowsJson(tables.mdGT(slot), groupColumns);
        slots.push_back(std::move(entry));
    }
    out["slots"] = std::move(slots);
    out["errors"] = download.errorLog();
    nlohmann::ordered_json shown = nlohmann::ordered_json::array();
    for (const auto& m : messages) shown.push_back({{"title", m.title}, {"text", m.text}});
    out["messages"] = std::move(shown);
    return out;
}

}  // namespace kv::download
