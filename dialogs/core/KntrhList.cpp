#include "dialogs/core/KntrhList.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <system_error>

#include "framework/core/AppPaths.h"
#include "framework/core/AtomicFile.h"
#include "framework/core/Codepage.h"
#include "framework/core/Crypt.h"
#include "framework/core/Errors.h"
#include "framework/core/InputFile.h"
#include "framework/core/TextDecode.h"
#include "framework/core/UserInterface.h"
#include "framework/core/Utf8Path.h"

namespace kv::dialogs {

namespace kntrh {
namespace {

// Each text field takes one length byte plus its maximum, so the offsets follow from the sizes: 4
// + 1 + 50 = 55, 55 + 31 = 86, 86 + 31 = 117, 117 + 11 = 128. Seven integers from 128 end at 156,
// the record size. Changing any of these makes existing files unreadable.
constexpr std::size_t OffId = 0;
constexpr std::size_t OffNazwa = 4;
constexpr std::size_t OffLogin = 55;
constexpr std::size_t OffPassword = 86;
constexpr std::size_t OffProducent = 117;
constexpr std::size_t OffMaksima = 128;

// Shifting an unsigned value gives the same byte order on every host: 258 is stored as 2, 1, 0, 0.
void putInt(char* at, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

std::int32_t getInt(const char* at) {
    std::uint32_t u = 0;
    // The step through unsigned char matters: a byte of 0x80 or more in a signed char would extend
    // its sign and set the higher bytes too.
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(static_cast<unsigned char>(at[i])) << (8 * i);
    return static_cast<std::int32_t>(u);
}

// Code page 1250 has one byte per character, so cutting the bytes cuts the characters.
void putText(char* at, std::size_t max, std::string_view utf8) {
    // Writes only the length and the text. The padding after them is zero because encodeRecord
    // starts from a zeroed array.
    std::string ansi = utf8ToCp1250(utf8);
    if (ansi.size() > max) ansi.resize(max);
    at[0] = static_cast<char>(ansi.size());
    std::memcpy(at + 1, ansi.data(), ansi.size());
}

// Measured in the record's own code page: a foreign record's letters are two bytes in UTF-8.
bool fitsPasswordField(std::string_view utf8) {
    return utf8ToCp1250(utf8).size() <= PasswordMax;
}

std::string getText(const char* at, std::size_t max) {
    // A length byte beyond the field can only come from a foreign or damaged file.
    const std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(at[0]), max);
    return cp1250ToUtf8(std::string_view(at + 1, n));
}

std::int32_t* maksimaFields(core::KntrhMaksima& m, std::size_t i) {
    std::int32_t* fields[] = {&m.DBRST_KRW_MMK,           &m.DBRST_PSW_DO_150,
                              &m.DBRST_PSW_OD_150_DO_220, &m.DBRST_PSW_OD_220_DO_300,
                              &m.DBRST_PSW_OD_300_DO_450, &m.DBRST_PSW_PONAD_450,
                              &m.DBRST_KRW_MLCZNCH};
    return fields[i];
}

}  // namespace

std::array<char, RecordSize> encodeRecord(const KntrhRecord& record) {
    std::array<char, RecordSize> bytes{};
    putInt(bytes.data() + OffId, record.ID);
    putText(bytes.data() + OffNazwa, NazwaMax, record.NAZWA);
    putText(bytes.data() + OffLogin, LoginMax, record.LOGIN);
    // Cut, a scrambled password would come back as another one; the passwords file has it.
    putText(bytes.data() + OffPassword, PasswordMax,
            fitsPasswordField(record.PASSWORD) ? std::string_view(record.PASSWORD) : std::string_view());
    putText(bytes.data() + OffProducent, ProducentMax, record.PRODUCENT);
    core::KntrhMaksima m = record.maksima;
    for (std::size_t i = 0; i < 7; ++i) putInt(bytes.data() + OffMaksima + 4 * i, *maksimaFields(m, i));
    return bytes;
}

// Needs RecordSize readable bytes at the pointer. Padding is not carried into the record, so
// encoding a decoded record need not reproduce the stored bytes.
KntrhRecord decodeRecord(const char* bytes) {
    KntrhRecord r;
    r.ID = getInt(bytes + OffId);
    r.NAZWA = getText(bytes + OffNazwa, NazwaMax);
    r.LOGIN = getText(bytes + OffLogin, LoginMax);
    r.PASSWORD = getText(bytes + OffPassword, PasswordMax);
    r.PRODUCENT = getText(bytes + OffProducent, ProducentMax);
    for (std::size_t i = 0; i < 7; ++i) *maksimaFields(r.maksima, i) = getInt(bytes + OffMaksima + 4 * i);
    return r;
}

std::size_t ansiLength(std::string_view text) {
    return utf8ToCp1250(text).size();
}

const char* passwordError(std::string_view haslo) {
    if (ansiLength(haslo) > HasloMax) return PasswordTooLong;
    if (!fitsCp1250(haslo)) return PasswordNotStorable;
    return nullptr;
}

bool isProducerNumber(std::string_view text) {
    return !text.empty() && text.size() <= NrProducentaMax &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace kntrh

namespace {

constexpr const char* TitleError = "Błąd";
constexpr const char* TitleQuestion = "Pytanie";

std::filesystem::path withName(const std::filesystem::path& folder, const char* name) {
    return folder / name;
}

// The passwords that do not fit their records, by entry ID, in their scrambled form.
using LongPasswords = std::map<std::int32_t, std::string>;

bool isScrambled(std::string_view text) {
    return text.size() > kntrh::PasswordMax && text.size() % 2 == 0 &&
           std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// Lines that are not "ID=scrambled password" are passed over: they can only come from another
// writer or damage, and an entry without its line reads as one without a password.
LongPasswords parsePasswords(std::string_view text) {
    LongPasswords out;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::int32_t id = 0;
        const auto [ptr, ec] = std::from_chars(line.data(), line.data() + eq, id);
        const std::string_view scrambled = line.substr(eq + 1);
        if (ec != std::errc() || ptr != line.data() + eq || !isScrambled(scrambled)) continue;
        out[id] = std::string(scrambled);
    }
    return out;
}

LongPasswords longPasswords(const std::vector<KntrhRecord>& records) {
    LongPasswords out;
    for (const KntrhRecord& r : records)
        if (!kntrh::fitsPasswordField(r.PASSWORD)) out[r.ID] = r.PASSWORD;
    return out;
}

void writePasswords(const std::filesystem::path& file, const LongPasswords& passwords) {
    if (passwords.empty()) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        if (ec) throw IoError("Nie można usunąć pliku: " + utf8FromPath(file), utf8FromPath(file));
        return;
    }
    std::string text;
    for (const auto& [id, scrambled] : passwords) text += std::to_string(id) + "=" + scrambled + "\r\n";
    writeFileAtomically(file, text, FileAccess::OwnerOnly);
}

}  // namespace

KntrhList::KntrhList(std::filesystem::path folder, std::string cryptKey)
    : m_folder(std::move(folder)), m_cryptKey(std::move(cryptKey)) {}

KntrhList KntrhList::fromSettings() {
    return KntrhList(pathFromUtf8(Path_DB), CryptKey());
}

std::filesystem::path KntrhList::datPath() const {
    return withName(m_folder, "KNTRH_V002.DAT");
}
std::filesystem::path KntrhList::savPath() const {
    return withName(m_folder, "KNTRH_V002.SAV");
}
std::filesystem::path KntrhList::tmpPath() const {
    return withName(m_folder, "KNTRH_V002.~DAT");
}
std::filesystem::path KntrhList::lockPath() const {
    return withName(m_folder, "KNTRH_V002.LCK");
}
std::filesystem::path KntrhList::pwdPath() const {
    return withName(m_folder, "KNTRH_V002.HAS");
}

void KntrhList::sweepTemporaries() const {
    for (const auto& target : {datPath(), savPath(), tmpPath(), pwdPath()}) removeLeftoverTemporaries(target);
    std::error_code ignored;
    if (std::filesystem::is_regular_file(tmpPath(), ignored)) std::filesystem::remove(tmpPath(), ignored);
}

KntrhList::Contents KntrhList::read() const {
    Contents contents;
    std::optional<std::string> bytes = readInputFileIfPresent(datPath(), inputLimit::ProducerList);
    if (!bytes) return contents;
    contents.bytes = std::move(*bytes);
    const std::size_t whole = contents.bytes.size() / kntrh::RecordSize;
    contents.damaged = contents.bytes.size() % kntrh::RecordSize != 0;
    contents.bytes.resize(whole * kntrh::RecordSize);
    contents.records.reserve(whole);
    bool emptyPassword = false;
    for (std::size_t i = 0; i < whole; ++i) {
        contents.records.push_back(kntrh::decodeRecord(contents.bytes.data() + i * kntrh::RecordSize));
        emptyPassword |= contents.records.back().PASSWORD.empty();
    }
    if (!emptyPassword) return contents;
    const LongPasswords passwords = storedLongPasswords();
    for (KntrhRecord& r : contents.records) {
        if (!r.PASSWORD.empty()) continue;
        if (const auto it = passwords.find(r.ID); it != passwords.end()) r.PASSWORD = it->second;
    }
    return contents;
}

std::map<std::int32_t, std::string> KntrhList::storedLongPasswords() const {
    const std::optional<std::string> text = readInputFileIfPresent(pwdPath(), inputLimit::ProducerList);
    return text ? parsePasswords(*text) : LongPasswords{};
}

void KntrhList::save(const std::string& bytes, const std::vector<KntrhRecord>& records) const {
    const LongPasswords stored = storedLongPasswords(), now = longPasswords(records);
    LongPasswords both = stored;
    for (const auto& [id, scrambled] : now) both[id] = scrambled;
    // A new password is on disk before the record that points to it, an old one until no record
    // does, so a crash in between loses none.
    if (both != stored) writePasswords(pwdPath(), both);
    writeFileAtomically(datPath(), bytes, FileAccess::OwnerOnly);
    // The list is written; a line no record points to any more does no harm if it stays.
    try {
        if (now != both) writePasswords(pwdPath(), now);
    } catch (const IoError&) {
    }
}

std::vector<KntrhRecord> KntrhList::ReadData(UserInterface& ui) const {
    Contents contents = read();
    if (contents.damaged)
        ui.message(TitleError, "Uszkodzony plik listy kontrahentów: " + utf8FromPath(datPath()),
                   MessageIcon::Error);
    // After sorting, a position no longer tells where the record lies in the file; entries have to
    // be addressed by ID.
    sortByNazwa(contents.records);
    return std::move(contents.records);
}

// Reads without the lock, so another process may take this number before it is used. add works out
// its own under the lock.
std::int32_t KntrhList::nextId() const {
    std::int32_t largest = 0;
    for (const KntrhRecord& r : read().records) largest = std::max(largest, r.ID);
    // Adding 1 to the largest 32-bit value would overflow.
    if (largest == std::numeric_limits<std::int32_t>::max())
        throw KvError("Brak wolnego identyfikatora w pliku listy kontrahentów: " + utf8FromPath(datPath()));
    return largest + 1;
}

std::optional<KntrhRecord> KntrhList::find(std::int32_t id) const {
    // The loop keeps the temporary from read() alive through its member, so the match can be moved
    // out of it.
    for (KntrhRecord& r : read().records)
        if (r.ID == id) return std::move(r);
    return std::nullopt;
}

KntrhDane KntrhList::dane(const KntrhRecord& record) const {
    KntrhDane d;
    d.NAZWA = record.NAZWA;
    d.LOGIN = record.LOGIN;
    // An empty stored password means no password and is not passed to Crypt.
    d.HASLO = record.PASSWORD.empty() ? std::string() : Crypt(record.PASSWORD, 'D', m_cryptKey);
    d.PRODUCENT = record.PRODUCENT;
    d.maksima = record.maksima;
    return d;
}

KntrhRecord KntrhList::toRecord(std::int32_t id, const KntrhDane& dane) const {
    if (const char* refused = kntrh::passwordError(dane.HASLO)) throw KvError(refused);
    KntrhRecord r;
    r.ID = id;
    r.NAZWA = dane.NAZWA;
    r.LOGIN = dane.LOGIN;
    r.PASSWORD = Crypt(dane.HASLO, 'E', m_cryptKey);
    r.PRODUCENT = dane.PRODUCENT;
    r.maksima = dane.maksima;
    return r;
}

// An intact file passes without a question. For a damaged one, agreeing loses the partial record,
// because read has already cut it from the bytes.
bool KntrhList::confirmRewriteOfDamaged(const Contents& contents, UserInterface& ui) const {
    if (!contents.damaged) return true;
    return ui.question(TitleQuestion,
                       "Uszkodzony plik listy kontrahentów: " + utf8FromPath(datPath()) +
                           "\nZapisanie zmian usunie z pliku niepełny ostatni rekord. Zapisać?");
}

std::int32_t KntrhList::add(const KntrhDane& dane, UserInterface& ui) {
    FileLock lock(lockPath());
    Contents contents = read();
    std::int32_t largest = 0;
    for (const KntrhRecord& r : contents.records) largest = std::max(largest, r.ID);
    if (largest == std::numeric_limits<std::int32_t>::max())
        throw KvError("Brak wolnego identyfikatora w pliku listy kontrahentów: " + utf8FromPath(datPath()));
    KntrhRecord record = toRecord(largest + 1, dane);
    if (!confirmRewriteOfDamaged(contents, ui)) return 0;
    // Appending in place could leave half a record after a crash; the whole list is replaced,
    // the other records byte for byte.
    const auto encoded = kntrh::encodeRecord(record);
    contents.bytes.append(encoded.data(), encoded.size());
    std::vector<KntrhRecord> after = contents.records;
    after.push_back(record);
    sweepTemporaries();
    save(contents.bytes, after);
    return record.ID;
}

bool KntrhList::edit(std::int32_t id, const KntrhDane& dane, UserInterface& ui) {
    FileLock lock(lockPath());
    Contents contents = read();
    auto it = std::find_if(contents.records.begin(), contents.records.end(),
                           [id](const KntrhRecord& r) { return r.ID == id; });
    if (it == contents.records.end()) {
        ui.message(TitleError, "Błąd odnalezienia edytowanej pozycji", MessageIcon::Error);
        return false;
    }
    KntrhRecord record = toRecord(id, dane);
    if (!confirmRewriteOfDamaged(contents, ui)) return false;
    const auto encoded = kntrh::encodeRecord(record);
    const auto index = static_cast<std::size_t>(it - contents.records.begin());
    contents.bytes.replace(index * kntrh::RecordSize, kntrh::RecordSize, encoded.data(), encoded.size());
    std::vector<KntrhRecord> after = contents.records;
    after[index] = record;
    sweepTemporaries();
    save(contents.bytes, after);
    return true;
}

bool KntrhList::remove(const KntrhRecord& entry, UserInterface& ui) {
    if (entry.NAZWA.empty()) return false;
    // The entry is named, and No is the default: the list has no undo.
    if (!ui.confirm(TitleQuestion, "Czy usunąć producenta „" + entry.NAZWA + "”?")) return false;
    FileLock lock(lockPath());
    const Contents contents = read();
    if (!confirmRewriteOfDamaged(contents, ui)) return false;

    std::error_code ec;
    if (std::filesystem::exists(savPath(), ec) &&
        !ui.question(
            TitleQuestion,
            "Znaleziono nie usunięte zabezpieczenie. Nadpisac? (Nie nadpisanie przerwie proces zapisu)"))
        return false;

    sweepTemporaries();
    try {
        copyFileAtomically(datPath(), savPath(), FileAccess::OwnerOnly);
    } catch (const IoError&) {
        ui.message(TitleError, "Bląd tworzenia zabezpieczenia", MessageIcon::Error);
        return false;
    }

    std::vector<KntrhRecord> keptRecords;
    try {
        std::string kept;
        kept.reserve(contents.bytes.size());
        for (std::size_t i = 0; i < contents.records.size(); ++i)
            if (contents.records[i].ID != entry.ID) {
                kept.append(contents.bytes, i * kntrh::RecordSize, kntrh::RecordSize);
                keptRecords.push_back(contents.records[i]);
            }
        writeFileAtomically(tmpPath(), kept, FileAccess::OwnerOnly);
        copyFileAtomically(tmpPath(), datPath(), FileAccess::OwnerOnly);
    } catch (const IoError&) {
        // The filtered copy holds the passwords too; only the backup stays.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(tmpPath(), ignored)) std::filesystem::remove(tmpPath(), ignored);
        ui.message(TitleError, "Bląd zapisu", MessageIcon::Error);
        return false;
    }

    // The deleted entry's long password goes too; should that fail, no record points to it.
    try {
        if (storedLongPasswords() != longPasswords(keptRecords))
            writePasswords(pwdPath(), longPasswords(keptRecords));
    } catch (const IoError&) {
    }

    if (!std::filesystem::remove(savPath(), ec) || ec)
        ui.message(TitleError, "Bląd usunięcia zabezpieczenia", MessageIcon::Error);
    return true;
}

void sortByNazwa(std::vector<KntrhRecord>& records) {
    // The locale is fixed to Polish instead of following the user's settings, so accented letters
    // sort by Polish rules on every machine.
    QCollator collator{QLocale(QLocale::Polish, QLocale::Poland)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(records.begin(), records.end(), [&collator](const KntrhRecord& a, const KntrhRecord& b) {
        return collator.compare(QString::fromStdString(a.NAZWA), QString::fromStdString(b.NAZWA)) < 0;
    });
}

}  // namespace kv::dialogs
