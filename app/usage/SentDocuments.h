#pragma once

// What the program sent to the registry for a producer, kept in the data folder
// ("Wyslane_ZTUKU_<producer>.json") for 90 days after each send, so that no later run sends
// the same change again without being told to. Each record is written before its document
// goes out and again with what became of it. The file is one JSON object with a flat list of
// records, so that an archive can take them over as they are.

#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/DateTime.h"

namespace kv::usage {

struct SentDocument {
    std::string animal;     // NumerIdentyfikacyjny
    std::string herd;       // STADO
    std::string type;       // the usage type asked for; empty when unchanged
    std::string direction;  // the usage direction asked for ("OP")
    std::string number;     // NumerDokumentu; empty until the registry gave one
    std::string sentAt;     // "yyyy-mm-dd hh:nn:ss", local time, when it went out
    std::string outcome;    // wynik::...

    // One send is told apart from another by the animal, the direction and its time.
    bool sameSend(const SentDocument& other) const {
        return animal == other.animal && direction == other.direction && sentAt == other.sentAt;
    }
};

inline constexpr int KeptDays = 90;

class SentDocuments {
  public:
    SentDocuments(const std::string& folder, const std::string& producer);

    const std::filesystem::path& path() const { return m_path; }

    // The records; none when the file is not there. Throws KvError with a message for the user
    // when it cannot be read or belongs to another producer.
    std::vector<SentDocument> load() const;
    // Puts `record` in place of the record of the same send, or adds it, under the file's lock
    // (runs of other directions of the producer write it too); records sent more than KeptDays
    // before `now` are dropped. Throws IoError when the file cannot be written, KvError when
    // the one there cannot be read.
    void update(const SentDocument& record, TDateTime now) const;
    void update(const std::vector<SentDocument>& records, TDateTime now) const;

  private:
    std::filesystem::path m_path;
    std::string m_producer;
};

}  // namespace kv::usage
