/*
 * Turns a result table into one JSON file per producer and direction, and back. save() writes both
 * names and an "entries" array with an object per record, keyed by field name; load() takes its
 * field list from the table it is given, checks both names and only then appends. Both use the
 * path fixed in the constructor. An interrupted atomic write can leave temporaries next to the
 * journal, so load() and remove() clear those first.
 */
#include "app/usage/UsageJournal.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <system_error>

#include "app/core/MemTable.h"
#include "framework/core/AtomicFile.h"
#include "framework/core/ErrorText.h"
#include "framework/core/Errors.h"
#include "framework/core/InputFile.h"
#include "framework/core/Utf8Path.h"

namespace kv::usage {
namespace {

using nlohmann::ordered_json;

// Each refusal load() raises itself is worded here, so the user gets the path, the cause and the
// same instruction: look in the registry before deleting the file.
std::string unreadable(const std::filesystem::path& path, const std::string& why) {
    return "Nie można odczytać dziennika zmiany kierunku użytkowania " + utf8FromPath(path) + " (" + why +
           "). Sprawdź w rejestrze, które zgłoszenia zostały przyjęte, i usuń ten plik przed ponownym "
           "wysłaniem.";
}

}  // namespace

UsageJournal::UsageJournal(const std::string& folder, const std::string& producer,
                           const std::string& direction)
    : m_path(pathFromUtf8(folder) / pathFromUtf8("Dziennik_ZTUKU_" + journalFileNamePart(producer) + "_" +
                                                 journalFileNamePart(direction) + ".json")),
      m_producer(producer),
      m_direction(direction) {}

std::string journalFileNamePart(const std::string& text) {
    std::string out;
    // Read as unsigned, because a negative char would be widened and printed as more than two hex
    // digits.
    for (unsigned char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            out += static_cast<char>(c);
        } else {
            // Holds "%", two digits and the closing zero exactly. A space becomes "%20"; "ę" is
            // two bytes in UTF-8 and becomes "%C4%99".
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::filesystem::path UsageJournal::lockPath() const {
    auto lock = m_path;
    // Dots in the names are already escaped as "%2E", so the extension replaced here is the
    // ".json" of the constructor.
    lock.replace_extension(".lock");
    return lock;
}

bool UsageJournal::exists() const {
    std::error_code ec;
    return std::filesystem::exists(m_path, ec);
}

void UsageJournal::load(core::MemTable& table) const {
    // Temporaries of a journal write that a dead run left.
    removeLeftoverTemporaries(m_path);
    std::string bytes;
    try {
        bytes = readInputFile(m_path, inputLimit::Journal);
    } catch (const IoError& e) {
        throw KvError(unreadable(m_path, e.what()));
    }
    // With exceptions turned off, broken text gives a discarded value. That is no object, so a
    // cut-off journal is refused by the next check.
    const ordered_json doc = ordered_json::parse(bytes, nullptr, false);
    if (!doc.is_object() || !doc.contains("entries") || !doc["entries"].is_array())
        throw KvError(unreadable(m_path, "plik nie jest dziennikiem"));
    if (doc.value("producer", std::string()) != m_producer ||
        doc.value("direction", std::string()) != m_direction)
        throw KvError(unreadable(m_path, "dziennik innego producenta lub kierunku"));

    // Read whole first: a journal that fails half-way leaves the table as it was.
    std::vector<std::vector<core::FieldValue>> rows;
    for (const auto& entry : doc["entries"]) {
        if (!entry.is_object()) throw KvError(unreadable(m_path, "niepoprawny wpis"));
        std::vector<core::FieldValue> row;
        for (const core::FieldDef& f : table.fields()) {
            // Stays empty when the entry lacks the field, holds null or holds another type. It is
            // pushed all the same, so that row[i] keeps matching field i below.
            core::FieldValue v;
            auto it = entry.find(f.name);
            if (it != entry.end()) {
                if (f.type == core::FieldType::Integer && it->is_number_integer())
                    v = it->get<int>();
                else if ((f.type == core::FieldType::Text || f.type == core::FieldType::Memo) &&
                         it->is_string())
                    v = it->get<std::string>();
            }
            row.push_back(std::move(v));
        }
        rows.push_back(std::move(row));
    }
    for (auto& row : rows) {
        core::RecordWrite write(table, core::RecordWrite::Mode::Append);
        for (int i = 0; i < table.fieldCount(); ++i) table.setValue(i, std::move(row[i]));
        write.post();
    }
}

void UsageJournal::save(const core::MemTable& table) const {
    ordered_json doc;
    doc["producer"] = m_producer;
    doc["direction"] = m_direction;
    auto& entries = doc["entries"] = ordered_json::array();
    for (int r = 0; r < table.recordCount(); ++r) {
        ordered_json entry = ordered_json::object();
        for (int i = 0; i < table.fieldCount(); ++i) {
            const core::FieldValue& v = table.cell(r, i);
            if (const auto* n = std::get_if<int>(&v))
                entry[table.field(i).name] = *n;
            else if (const auto* s = std::get_if<std::string>(&v))
                entry[table.field(i).name] = *s;
            else
                entry[table.field(i).name] = nullptr;
        }
        entries.push_back(std::move(entry));
    }
    // Text that is not valid UTF-8 gets replacement characters here; the default handler would
    // throw and leave the run without its journal.
    const std::string bytes = doc.dump(1, ' ', false, ordered_json::error_handler_t::replace) + "\n";
    const bool hooked = std::getenv("KV_DSB_TEST_STOP_AT") != nullptr;
    if (hooked)
        setAtomicWriteStepHook([](std::string_view step) { testStopPoint("journal-" + std::string(step)); });
    try {
        writeFileAtomically(m_path, bytes);
    } catch (...) {
        // The hook is taken off on failure too, or later atomic writes of other files would report
        // journal steps.
        if (hooked) setAtomicWriteStepHook({});
        throw;
    }
    if (hooked) setAtomicWriteStepHook({});
}

void UsageJournal::remove() const {
    removeLeftoverTemporaries(m_path);
    std::error_code ec;
    std::filesystem::remove(m_path, ec);
    // A missing file sets no error code, so removing twice is fine.
    if (ec)
        throw IoError("Nie można usunąć dziennika zmiany kierunku użytkowania " + utf8FromPath(m_path) +
                          " (" + errorCodeText(ec) + ")",
                      utf8FromPath(m_path));
}

}  // namespace kv::usage
