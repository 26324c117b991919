/*
 * Keeps one producer's sends in a JSON file, read whole and rewritten whole. An update takes a
 * lock on a sibling .lock file, loads the records, merges the new ones in, drops the old ones and
 * writes the result back. Loading takes no lock of its own. No records are held between calls, so
 * each update starts from what other runs have written by then.
 */
#include "app/usage/SentDocuments.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "app/usage/UsageJournal.h"
#include "framework/core/AtomicFile.h"
#include "framework/core/Errors.h"
#include "framework/core/InputFile.h"
#include "framework/core/Utf8Path.h"

namespace kv::usage {
namespace {

using nlohmann::ordered_json;

std::string unreadable(const std::filesystem::path& path, const std::string& why) {
    return "Nie można odczytać zapisu wysłanych zgłoszeń zmiany kierunku użytkowania " + utf8FromPath(path) +
           " (" + why +
           "). Sprawdź w rejestrze, które zgłoszenia zostały przyjęte, i usuń ten plik przed "
           "ponownym wysłaniem.";
}

// A missing key or a value that is not a string reads as empty, so an incomplete entry still
// loads.
std::string text(const ordered_json& entry, const char* key) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

SentDocuments::SentDocuments(const std::string& folder, const std::string& producer)
    : m_path(pathFromUtf8(folder) / pathFromUtf8("Wyslane_ZTUKU_" + journalFileNamePart(producer) + ".json")),
      m_producer(producer) {}

std::vector<SentDocument> SentDocuments::load() const {
    std::optional<std::string> bytes;
    try {
        bytes = readInputFileIfPresent(m_path, inputLimit::SentDocuments);
    } catch (const IoError& e) {
        throw KvError(unreadable(m_path, e.what()));
    }
    // Only an absent file means no sends; an empty one fails the parse below and is refused.
    if (!bytes) return {};
    // With exceptions off, broken JSON gives a discarded value, which the is_object test below
    // turns away.
    const ordered_json doc = ordered_json::parse(*bytes, nullptr, false);
    if (!doc.is_object() || !doc.contains("documents") || !doc["documents"].is_array())
        throw KvError(unreadable(m_path, "plik nie jest zapisem wysłanych zgłoszeń"));
    if (doc.value("producer", std::string()) != m_producer)
        throw KvError(unreadable(m_path, "zapis innego producenta"));
    std::vector<SentDocument> out;
    for (const auto& entry : doc["documents"]) {
        if (!entry.is_object()) throw KvError(unreadable(m_path, "niepoprawny wpis"));
        out.push_back({text(entry, "animal"), text(entry, "herd"), text(entry, "type"),
                       text(entry, "direction"), text(entry, "number"), text(entry, "sentAt"),
                       text(entry, "outcome")});
    }
    return out;
}

void SentDocuments::update(const SentDocument& record, TDateTime now) const {
    update(std::vector<SentDocument>{record}, now);
}

void SentDocuments::update(const std::vector<SentDocument>& records, TDateTime now) const {
    auto lockFile = m_path;
    lockFile.replace_extension(".lock");
    // Held for the read and the write only: another run waits milliseconds at most.
    FileLock lock(lockFile);
    removeLeftoverTemporaries(m_path);
    // Throws before anything is written, so a file that cannot be read stays as it was.
    std::vector<SentDocument> all = load();
    for (const SentDocument& record : records) {
        // The search covers records added earlier in this loop too: of two with the same send in
        // one call, the later wins.
        auto it =
            std::find_if(all.begin(), all.end(), [&](const SentDocument& d) { return d.sameSend(record); });
        if (it != all.end())
            *it = record;
        else
            all.push_back(record);
    }
    // The timestamp is fixed-width with the year first, so comparing text compares time. A record
    // exactly 90 days old stays; one a second older goes.
    const std::string oldest = formatDateTime(now - KeptDays);
    // A record without a time of its own cannot be aged; it is kept.
    std::erase_if(all, [&](const SentDocument& d) { return !d.sentAt.empty() && d.sentAt < oldest; });

    ordered_json doc;
    doc["producer"] = m_producer;
    auto& list = doc["documents"] = ordered_json::array();
    for (const SentDocument& d : all)
        list.push_back({{"animal", d.animal},
                        {"herd", d.herd},
                        {"type", d.type},
                        {"direction", d.direction},
                        {"number", d.number},
                        {"sentAt", d.sentAt},
                        {"outcome", d.outcome}});
    // Invalid UTF-8 in a field is replaced; the default handler would throw and lose the whole
    // update.
    writeFileAtomically(m_path, doc.dump(1, ' ', false, ordered_json::error_handler_t::replace) + "\n");
}

}  // namespace kv::usage
