/*
 * Turns the result tables, the error log and the recorded messages into one JSON document, either
 * as a tree held in memory or as text handed piece by piece to a callback. Both ways pick columns
 * with columnsOf and build rows with rowJson, so cells and member order agree. The nesting and
 * order of the outer members is spelled out separately in writeResultJson and resultJson, so a
 * change to one has to be repeated in the other.
 */
#include "app/download/ResultJson.h"

#include "app/core/MemTable.h"
#include "app/core/ResultTables.h"
#include "app/download/HerdDownload.h"

namespace kv::download {
namespace {

// The null test has to come first: a null date cell would make std::get throw. Integers, booleans
// and strings keep their JSON type, while a value of any other kind goes out as the table's own
// text, in quotes.
nlohmann::ordered_json cellJson(const core::FieldDef& field, const core::FieldValue& value) {
    if (core::isNull(value)) return nullptr;
    if (field.type == core::FieldType::Date) return formatDate(std::get<TDateTime>(value));
    if (const auto* i = std::get_if<int>(&value)) return *i;
    if (const auto* b = std::get_if<bool>(&value)) return *b;
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    return core::MemTable::toText(value);
}

// The ordered object keeps insertion order, so the members appear in the order of `columns`.
nlohmann::ordered_json rowJson(const core::MemTable& table, int row, const std::vector<int>& columns) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (int c : columns) out[table.field(c).name] = cellJson(table.field(c), table.cell(row, c));
    return out;
}

// An empty `fields` means every column in table order; otherwise the order of the names given is
// kept.
std::vector<int> columnsOf(const core::MemTable& table, const std::vector<std::string>& fields) {
    std::vector<int> columns;
    if (fields.empty()) {
        for (int c = 0; c < table.fieldCount(); ++c) columns.push_back(c);
    } else {
        for (const auto& name : fields) columns.push_back(table.requireField(name));
    }
    return columns;
}

const std::vector<std::string>& groupColumns() {
    static const std::vector<std::string> columns{
        std::string(core::fld::ID),    std::string(core::fld::GT),       std::string(core::fld::ZakresWieku),
        std::string(core::fld::Ilosc), std::string(core::fld::IloscPom), std::string(core::fld::STADO)};
    return columns;
}

// The emptiness test guards at(0), which throws on an empty array; without a producer row the
// result is {}.
nlohmann::ordered_json producerJson(const core::ResultTables& tables) {
    const core::MemTable& producer = tables.mdProducent();
    return producer.isEmpty() ? nlohmann::ordered_json::object() : tableRowsJson(producer).at(0);
}

nlohmann::ordered_json messagesJson(const std::vector<RecordedMessage>& messages) {
    // Starting from an array makes an empty list come out as [] instead of null.
    nlohmann::ordered_json shown = nlohmann::ordered_json::array();
    for (const auto& m : messages) shown.push_back({{"title", m.title}, {"text", m.text}});
    return shown;
}

// Writes the pieces of a document indented as dump(2) indents it.
class Writer {
  public:
    explicit Writer(const std::function<void(std::string_view)>& out) : m_out(out) {}

    void raw(std::string_view text) { m_out(text); }
    void newline(int depth) {
        // m_pad is reused, so the view passed on holds only until the next line break; depth 2
        // gives a break and four spaces.
        m_pad.assign(1, '\n');
        m_pad.append(static_cast<std::size_t>(depth) * 2, ' ');
        m_out(m_pad);
    }
    // A value that starts at the current position, nested `depth` levels deep.
    void value(const nlohmann::ordered_json& v, int depth) {
        // Invalid UTF-8 is replaced instead of making dump throw halfway through the output.
        const std::string text = v.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        // Strings are escaped, so every line break in the text is one of dump's own.
        std::size_t from = 0;
        for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', from)) {
            m_out(std::string_view(text).substr(from, nl - from));
            // Only the outer indentation is added here, since dump's own follows in the next
            // piece: a member of a row at depth 4 gets 8 + 2 = 10 spaces.
            newline(depth);
            from = nl + 1;
        }
        m_out(std::string_view(text).substr(from));
    }
    void key(std::string_view name, int depth) {
        newline(depth);
        // Going through value() quotes and escapes the name.
        value(nlohmann::ordered_json(std::string(name)), depth);
        m_out(": ");
    }
    // The rows of a table as an array nested `depth` levels deep.
    void rows(const core::MemTable& table, const std::vector<int>& columns, int depth) {
        // dump(2) writes an empty array without a line break, hence the separate case.
        if (table.recordCount() == 0) {
            m_out("[]");
            return;
        }
        m_out("[");
        for (int r = 0; r < table.recordCount(); ++r) {
            if (r) m_out(",");
            newline(depth + 1);
            // One row at a time is turned into JSON, so a large table never stands in memory as a
            // whole tree.
            value(rowJson(table, r, columns), depth + 1);
        }
        newline(depth);
        m_out("]");
    }

  private:
    // Held by reference: the callback must outlive the writer.
    const std::function<void(std::string_view)>& m_out;
    std::string m_pad;
};

}  // namespace

void writeResultJson(const core::ResultTables& tables, const HerdDownload& download,
                     const std::vector<RecordedMessage>& messages,
                     const std::function<void(std::string_view)>& out) {
    Writer w(out);
    w.raw("{");
    w.key("producer", 1);
    w.value(producerJson(tables), 1);
    w.raw(",");
    w.key("slots", 1);
    w.raw("[");
    // The upper bound is inclusive: with slotsInUse() at 2, slots 0, 1 and 2 are written.
    for (int slot = 0; slot <= tables.slotsInUse(); ++slot) {
        if (slot) w.raw(",");
        w.newline(2);
        w.raw("{");
        w.key("slot", 3);
        w.value(slot, 3);
        w.raw(",");
        w.key("code", 3);
        w.value(tables.slot(slot).kod, 3);
        w.raw(",");
        w.key("readout", 3);
        w.rows(tables.mdRZ(slot), columnsOf(tables.mdRZ(slot), {}), 3);
        w.raw(",");
        w.key("groups", 3);
        w.rows(tables.mdGT(slot), columnsOf(tables.mdGT(slot), groupColumns()), 3);
        w.newline(2);
        w.raw("}");
    }
    w.newline(1);
    w.raw("]");
    w.raw(",");
    w.key("errors", 1);
    w.value(download.errorLog(), 1);
    w.raw(",");
    w.key("messages", 1);
    w.value(messagesJson(messages), 1);
    w.newline(0);
    // The closing line break is extra to what dump(2) gives for the same tree.
    w.raw("}\n");
}

nlohmann::ordered_json tableRowsJson(const core::MemTable& table, const std::vector<std::string>& fields) {
    const std::vector<int> columns = columnsOf(table, fields);
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (int r = 0; r < table.recordCount(); ++r) rows.push_back(rowJson(table, r, columns));
    return rows;
}

nlohmann::ordered_json resultJson(const core::ResultTables& tables, const HerdDownload& download,
                                  const std::vector<RecordedMessage>& messages) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["producer"] = producerJson(tables);
    nlohmann::ordered_json slots = nlohmann::ordered_json::array();
    for (int slot = 0; slot <= tables.slotsInUse(); ++slot) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["slot"] = slot;
        entry["code"] = tables.slot(slot).kod;
        entry["readout"] = tableRowsJson(tables.mdRZ(slot));
        entry["groups"] = tableRowsJson(tables.mdGT(slot), groupColumns());
        // Moved, as the entry carries all rows of the slot's two tables.
        slots.push_back(std::move(entry));
    }
    out["slots"] = std::move(slots);
    out["errors"] = download.errorLog();
    out["messages"] = messagesJson(messages);
    return out;
}

}  // namespace kv::download
