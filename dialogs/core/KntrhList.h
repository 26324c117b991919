#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/DeclaredMaxima.h"

namespace kv {
class UserInterface;
}

namespace kv::dialogs {

// One entry of the producer list as it is kept in the file; PASSWORD is the scrambled form.
struct KntrhRecord {
    std::int32_t ID = 0;
    std::string NAZWA;
    std::string LOGIN;
    std::string PASSWORD;
    std::string PRODUCENT;
    core::KntrhMaksima maksima;
    bool operator==(const KntrhRecord&) const = default;
};

// What the detail dialog edits: the same values with the password in plain text.
struct KntrhDane {
    std::string NAZWA;
    std::string LOGIN;
    std::string HASLO;
    std::string PRODUCENT;
    core::KntrhMaksima maksima;
    bool operator==(const KntrhDane&) const = default;
};

// Record layout of "KNTRH_V002.DAT": no header, fixed records, 32-bit little-endian integers,
// texts as a length byte and code page 1250 characters padded to the field's size.
namespace kntrh {
inline constexpr std::size_t RecordSize = 156;
inline constexpr std::size_t NazwaMax = 50;
inline constexpr std::size_t LoginMax = 30;
inline constexpr std::size_t PasswordMax = 30;
inline constexpr std::size_t ProducentMax = 10;
// A scrambled password takes two digits plus two per character, so 14 characters fill the field.
inline constexpr std::size_t RecordHasloMax = 14;
// A longer password is kept, scrambled alike, in the passwords file beside the list
// (KntrhList::pwdPath) and its record's field is left empty: a program that knows only the
// records sees the entry without a password, and its own edit of the entry wins.
inline constexpr std::size_t HasloMax = 128;
// The producer-number field of the detail dialog.
inline constexpr std::size_t NrProducentaMax = 9;

inline constexpr const char* PasswordTooLong = "Hasło może mieć najwyżej 128 znaków";
inline constexpr const char* PasswordNotStorable =
    "Hasło zawiera znaki, których nie można zapisać na liście kontrahentów";
inline constexpr const char* ProducentNotDigits = "Numer producenta zawiera znaki inne niż cyfry";

// One to nine digits and nothing else, as the registry knows a producer. Entries written before
// the dialog checked this may hold a "PL" or blanks.
bool isProducerNumber(std::string_view text);

// A PASSWORD longer than the field is written as an empty field.
std::array<char, RecordSize> encodeRecord(const KntrhRecord& record);
KntrhRecord decodeRecord(const char* bytes);

// Characters of `text` in code page 1250, which is what the password field counts.
std::size_t ansiLength(std::string_view text);

// Why the list cannot keep `haslo` (PasswordTooLong, PasswordNotStorable), or nullptr. It is
// scrambled as code page 1250, so any other character would come back as "?".
const char* passwordError(std::string_view haslo);
}  // namespace kntrh

// The producer list file in one folder. All user dialogue (questions and messages of the
// delete, the report of a damaged file) goes through the UserInterface given to each call.
class KntrhList {
  public:
    // `folder` ends with "/" or not; `cryptKey` is the installation's password key.
    KntrhList(std::filesystem::path folder, std::string cryptKey);
    // The list of this installation: Path_DB and the key from ProgramIni "KNTRH" "CryptKey".
    static KntrhList fromSettings();

    std::filesystem::path datPath() const;  // "KNTRH_V002.DAT"
    std::filesystem::path savPath() const;  // "KNTRH_V002.SAV", the backup of a running delete
    std::filesystem::path tmpPath() const;  // "KNTRH_V002.~DAT", the list without the deleted entry
    // "KNTRH_V002.LCK": every change of the list (window or command line, any process) holds
    // the lock on it from reading the list to writing it back.
    std::filesystem::path lockPath() const;
    // "KNTRH_V002.HAS": one line "ID=scrambled password" for each entry whose password is longer
    // than the record holds. It counts for a record with that ID and an empty password field only.
    std::filesystem::path pwdPath() const;

    struct Contents {
        std::vector<KntrhRecord> records;  // in file order, long passwords from pwdPath() filled in
        bool damaged = false;              // the length is not a whole number of records
        std::string bytes;                 // the whole records as stored, padding included
    };
    // Reads every whole record; a missing file is an empty list. Throws IoError.
    Contents read() const;

    // The file part of the list window's ReadData: the records sorted by name, and, for a
    // damaged file, the message "Uszkodzony plik listy kontrahentów: " and the path.
    std::vector<KntrhRecord> ReadData(UserInterface& ui) const;

    // The largest ID in the file plus 1; 1 for a missing or empty file.
    std::int32_t nextId() const;

    // Appends an entry and returns its ID; 0 when the user declined to rewrite a damaged file.
    // Throws KvError for a password passwordError refuses, IoError when the file cannot be written.
    std::int32_t add(const KntrhDane& dane, UserInterface& ui);

    // Overwrites the entry with `id`, its password scrambled anew. Without such an entry shows
    // "Błąd odnalezienia edytowanej pozycji" and changes nothing. False when nothing was written.
    bool edit(std::int32_t id, const KntrhDane& dane, UserInterface& ui);

    // Deletes every record with the entry's ID, keeping the ".SAV" backup until the new list is
    // in place. Asks "Czy usunąć pozycje" first; an entry with an empty name is not deleted.
    // True when the list was rewritten.
    bool remove(const KntrhRecord& entry, UserInterface& ui);

    // The record with `id` in file order, if any.
    std::optional<KntrhRecord> find(std::int32_t id) const;

    // The entry's values with the password unscrambled.
    KntrhDane dane(const KntrhRecord& record) const;

  private:
    KntrhRecord toRecord(std::int32_t id, const KntrhDane& dane) const;
    bool confirmRewriteOfDamaged(const Contents& contents, UserInterface& ui) const;
    // Writes `bytes` as the list, whose records are `records`, and the passwords file to go
    // with it.
    void save(const std::string& bytes, const std::vector<KntrhRecord>& records) const;
    // The lines of pwdPath() by entry ID; none for a missing file.
    std::map<std::int32_t, std::string> storedLongPasswords() const;
    // Under the lock, before a change: deletes what earlier, interrupted changes left behind.
    void sweepTemporaries() const;

    std::filesystem::path m_folder;
    std::string m_cryptKey;
};

// Sorting of the list window's working copy: by name, case-blind, ties in file order.
void sortByNazwa(std::vector<KntrhRecord>& records);

}  // namespace kv::dialogs
