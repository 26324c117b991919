/*
 * Keeps herd downloads and sent documents in a SQLite file and turns a kept download back into
 * filled result tables. Opening checks the file's header, connects, brings the schema up to date,
 * drops downloads past their keeping time and, when due, makes the weekly copy; a damaged file is
 * moved aside and a new one started. Keeping writes one download with its rows in one transaction,
 * and loading reads them back in the same order. Both rely on the shared map of repeated texts,
 * read afresh at the start of the database work. The public reading and writing calls run inside
 * guarded, which turns a SQLite failure into an ArchiveError worded for the user.
 */
#include "app/archive/Archive.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "app/archive/Sqlite.h"
#include "app/core/MemTable.h"
#include "app/core/ResultTables.h"
#include "app/download/HerdDownload.h"
#include "framework/core/AppPaths.h"
#include "framework/core/IniFile.h"
#include "framework/core/TestStop.h"
#include "framework/core/Utf8Path.h"

namespace kv::archive {

using core::FieldType;
using core::FieldValue;
using core::MemTable;
using core::ResultTables;

namespace {

const char* const Title = "Archiwum";

// Which texts of a read-out row are the animals' own numbers: they hardly repeat, so they are
// stored in the row; every other text (sex, type, group, herd, breed, ...) is one of few and is
// stored once in the table of texts.
bool ownText(std::string_view field) {
    // bindCells and appendCells both ask this, by column name, whether a cell holds the text
    // itself or the id of a text. The answer is thus part of the stored format: moving a field
    // from one side to the other would make rows already kept read wrongly.
    return field == core::fld::NumerIdentyfikacyjny || field == core::fld::NumerIdentyfikacyjnyMatki ||
           field == core::fld::NumerIdentyfikacyjnyDawczyni || field == core::fld::NumerIdentyfikacyjnyDawcy;
}

// The kept fields of each table, as the schema names its columns. Fixed here, not taken from
// the tables' field lists: a field added to a table later needs a migration of its own.
const std::vector<std::string_view> ReadOutColumns = {"NumerIdentyfikacyjny",
                                                      "Plec",
                                                      "DataUrodzenia",
                                                      "Wiek",
                                                      "TypUzytkowy",
                                                      "KierunekUzytkowania",
                                                      "GdzieRozpatrzono",
                                                      "Rozpatrzono",
                                                      "CzyMatka",
                                                      "STADO",
                                                      "ZAZNACZONE",
                                                      "DataPrzybycia",
                                                      "DataWyrejestrowania",
                                                      "Rasa",
                                                      "RodzajDawczyni",
                                                      "RodzajDawcy",
                                                      "NumerDzialalnosci",
                                                      "NumerIdentyfikacyjnyMatki",
                                                      "NumerIdentyfikacyjnyDawczyni",
                                                      "NumerIdentyfikacyjnyDawcy",
                                                      "IloscOznakowan"};
// A herd table's fields are the first ten of the total's.
const std::vector<std::string_view> HerdColumns(ReadOutColumns.begin(), ReadOutColumns.begin() + 10);
// The order here is the order of the columns in both the INSERT and the SELECT, because columnList
// builds the two from the same list. Entry i therefore belongs to statement column first + i in
// bindCells and appendCells.
const std::vector<std::string_view> GroupColumns = {"ID",       "GT",     "ZakresWieku", "Ilosc",
                                                    "IloscPom", "IndDod", "STADO"};

// The list begins with a comma because it follows fixed columns: "SELECT slot" with the names A
// and B becomes SELECT slot, "A", "B". The quotes make each word a column name, and openDatabase
// turns off SQLite's habit of taking an unknown quoted word for a text, so a misspelt column fails
// instead of giving a constant.
std::string columnList(const std::vector<std::string_view>& columns) {
    std::string list;
    for (std::string_view c : columns) list += ", \"" + std::string(c) + "\"";
    return list;
}

// Has the same leading comma as columnList, so placeholders(2) gives ", ?, ?" to put after the
// fixed parameters. The count must be the size of the list given to columnList in the same
// statement.
std::string placeholders(std::size_t count) {
    std::string list;
    for (std::size_t i = 0; i < count; ++i) list += ", ?";
    return list;
}

// Where each kept column is in a table; -1 where the table has no such field.
std::vector<int> layoutOf(const MemTable& table, const std::vector<std::string_view>& columns) {
    // The result runs parallel to the columns asked for. On writing, a -1 is stored as null; on
    // reading, the column is skipped, so a table without a field still goes through.
    std::vector<int> at;
    for (std::string_view c : columns) at.push_back(table.fieldIndex(c));
    return at;
}

// The step at index i takes a file from version i to i + 1, and migrate runs just those a file has
// not had. A file that has passed a step does not run it again, so a change to the tables has to
// be added as a new step at the end, not worked into an earlier one.
std::vector<std::string> schemaSteps() {
    // 1: the downloads. A download's own row carries what the list shows, so that the list
    // never counts animals; the rows refer to it and go with it. Texts that repeat are ids
    // into the table of texts; dates are day numbers.
    const std::string one =
        "CREATE TABLE texts(id INTEGER PRIMARY KEY, text TEXT NOT NULL UNIQUE);"
        "CREATE TABLE downloads(id INTEGER PRIMARY KEY, producer TEXT NOT NULL, name TEXT NOT NULL,"
        " state_date INTEGER, welfare_date INTEGER, today INTEGER, downloaded_at REAL NOT NULL,"
        " switches INTEGER NOT NULL, maksima BLOB NOT NULL, slots_in_use INTEGER NOT NULL,"
        " animals INTEGER NOT NULL, producer_row BLOB, groups BLOB NOT NULL,"
        " error_log BLOB NOT NULL, messages BLOB NOT NULL);"
        "CREATE INDEX downloads_by_producer ON downloads(producer, downloaded_at);"
        "CREATE TABLE slots(download INTEGER NOT NULL REFERENCES downloads(id) ON DELETE CASCADE,"
        " slot INTEGER NOT NULL, code TEXT NOT NULL, own_rows INTEGER NOT NULL,"
        " PRIMARY KEY(download, slot)) WITHOUT ROWID;"
        "CREATE TABLE animals(download INTEGER NOT NULL REFERENCES downloads(id) ON DELETE CASCADE,"
        " pos INTEGER NOT NULL, slot INTEGER NOT NULL, \"NumerIdentyfikacyjny\" TEXT, \"Plec\" INTEGER,"
        " \"DataUrodzenia\" INTEGER, \"Wiek\" INTEGER, \"TypUzytkowy\" INTEGER,"
        " \"KierunekUzytkowania\" INTEGER, \"GdzieRozpatrzono\" INTEGER, \"Rozpatrzono\" INTEGER,"
        " \"CzyMatka\" INTEGER, \"STADO\" INTEGER, \"ZAZNACZONE\" INTEGER, \"DataPrzybycia\" INTEGER,"
        " \"DataWyrejestrowania\" INTEGER, \"Rasa\" INTEGER, \"RodzajDawczyni\" INTEGER,"
        " \"RodzajDawcy\" INTEGER, \"NumerDzialalnosci\" INTEGER, \"NumerIdentyfikacyjnyMatki\" TEXT,"
        " \"NumerIdentyfikacyjnyDawczyni\" TEXT, \"NumerIdentyfikacyjnyDawcy\" TEXT,"
        " \"IloscOznakowan\" INTEGER, PRIMARY KEY(download, pos)) WITHOUT ROWID;"
        "CREATE TABLE herd_rows(download INTEGER NOT NULL REFERENCES downloads(id) ON DELETE CASCADE,"
        " slot INTEGER NOT NULL, pos INTEGER NOT NULL, \"NumerIdentyfikacyjny\" TEXT, \"Plec\" INTEGER,"
        " \"DataUrodzenia\" INTEGER, \"Wiek\" INTEGER, \"TypUzytkowy\" INTEGER,"
        " \"KierunekUzytkowania\" INTEGER, \"GdzieRozpatrzono\" INTEGER, \"Rozpatrzono\" INTEGER,"
        " \"CzyMatka\" INTEGER, \"STADO\" INTEGER, PRIMARY KEY(download, slot, pos)) WITHOUT ROWID;"
        "CREATE TABLE group_rows(download INTEGER NOT NULL REFERENCES downloads(id) ON DELETE CASCADE,"
        " slot INTEGER NOT NULL, pos INTEGER NOT NULL, \"ID\" INTEGER, \"GT\" INTEGER,"
        " \"ZakresWieku\" INTEGER, \"Ilosc\" INTEGER, \"IloscPom\" INTEGER, \"IndDod\" INTEGER,"
        " \"STADO\" INTEGER, PRIMARY KEY(download, slot, pos)) WITHOUT ROWID;";
    // 2: the sent documents.
    const std::string two =
        "CREATE TABLE documents(id INTEGER PRIMARY KEY, producer TEXT NOT NULL, animal TEXT NOT NULL,"
        " herd TEXT NOT NULL, old_type TEXT NOT NULL, new_type TEXT NOT NULL, old_direction TEXT NOT NULL,"
        " new_direction TEXT NOT NULL, number TEXT NOT NULL, sent_at TEXT NOT NULL, outcome TEXT NOT NULL,"
        " status_code TEXT NOT NULL, status_text TEXT NOT NULL, status_read_at TEXT NOT NULL,"
        " UNIQUE(producer, animal, new_direction, sent_at));";
    return {one, two};
}

// Slot of the group rows that every unused slot holds alike.
constexpr int UnusedSlots = -1;

// The bit values are stored in the file, so they must keep their meaning. With dobrKrow and
// dobrKrowMamek set the result is 1 | 4 = 5, and switchesOf(5) sets the same two and clears
// dobrOpasow.
int switchBits(const core::PracticeSwitches& s) {
    return (s.dobrKrow ? 1 : 0) | (s.dobrOpasow ? 2 : 0) | (s.dobrKrowMamek ? 4 : 0);
}

core::PracticeSwitches switchesOf(std::int64_t bits) {
    core::PracticeSwitches s;
    s.dobrKrow = (bits & 1) != 0;
    s.dobrOpasow = (bits & 2) != 0;
    s.dobrKrowMamek = (bits & 4) != 0;
    return s;
}

// packMaksima and unpackMaksima both walk this list, and the stored bytes carry neither names nor
// a count. Reordering it would hand old values to the wrong fields, and lengthening it would make
// blobs already kept end too early and be reported as damaged.
std::int32_t core::KntrhMaksima::*const MaksimaFields[] = {
    &core::KntrhMaksima::DBRST_KRW_MMK,           &core::KntrhMaksima::DBRST_PSW_DO_150,
    &core::KntrhMaksima::DBRST_PSW_OD_150_DO_220, &core::KntrhMaksima::DBRST_PSW_OD_220_DO_300,
    &core::KntrhMaksima::DBRST_PSW_OD_300_DO_450, &core::KntrhMaksima::DBRST_PSW_PONAD_450,
    &core::KntrhMaksima::DBRST_KRW_MLCZNCH};

// Day numbers are whole for dates; a moment with a time of day keeps its fraction.
void bindMoment(sql::Statement& s, int index, TDateTime d) {
    // A missing date becomes null, which momentAt turns back into NoDate, so no day number has to
    // stand for "none".
    if (isNoDate(d)) {
        s.bindNull(index);
    } else if (d == std::floor(d) && std::fabs(d) < 1e15) {
        // The bound above keeps the cast well inside 64 bits, and doubles of that size hold whole
        // numbers exactly. Day 45000.0 is stored as the integer 45000, while 45000.25, six in the
        // morning, goes to the branch below.
        s.bind(index, static_cast<std::int64_t>(d));
    } else {
        // The date columns are declared INTEGER, but SQLite keeps a real number there as it is
        // when it has a fraction, so the time of day is not cut off.
        s.bind(index, d);
    }
}

// The type SQLite holds for the value decides how it is read, so whole days and moments may stand
// in the same column. The downloaded_at column is REAL and comes back as a real number even for a
// whole day.
TDateTime momentAt(const sql::Statement& s, int column) {
    if (s.isNull(column)) return NoDate;
    return s.isInteger(column) ? static_cast<TDateTime>(s.int64(column)) : s.real(column);
}

std::string nowText() {
    const DateParts p = DecodeDateTime(Now());
    char buf[32];
    // The time has hyphens where colons would be usual because moveAside puts this text into a
    // file name, and Windows allows no colon there.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d-%02d-%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return buf;
}

// A schema newer than this program knows: the file is left to that program.
class NewerSchema : public sql::SqliteError {
  public:
    // It carries code 0, as no SQLite call has failed. As it derives from SqliteError, connect has
    // to catch it before the general handler; there its text becomes the reason for moving the
    // file aside.
    explicit NewerSchema(const std::string& text) : SqliteError(0, text) {}
};

// Bytes of the rows' small lists (error log, messages, group counts): whole numbers as
// variable-length integers, texts with their length before them.
class Packer {
  public:
    // The sign is folded into the lowest bit first, so that small negative numbers stay short: 0,
    // -1, 1 become 0, 1, 2. Then seven bits go out at a time, lowest first, with the high bit set
    // while more follow. For 300 the folded value is 600, written as the bytes D8 04.
    void integer(std::int64_t v) {
        // The cast to unsigned comes before the left shift so that large values do not overflow a
        // signed number. The right shift gives all ones for a negative v, which flips the shifted
        // bits, and zero otherwise.
        auto u = (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
        while (u >= 0x80) {
            m_bytes.push_back(static_cast<char>((u & 0x7f) | 0x80));
            u >>= 7;
        }
        m_bytes.push_back(static_cast<char>(u));
    }
    // The flag in front keeps "no value" apart from zero: nothing is written as the single byte
    // 00, a zero as 02 00.
    void optionalInteger(std::optional<std::int64_t> v) {
        integer(v ? 1 : 0);
        if (v) integer(*v);
    }
    // The length counts bytes, not characters, and stands before them, so a text may hold any
    // byte, line ends and zeros included, with no escaping.
    void text(std::string_view t) {
        integer(static_cast<std::int64_t>(t.size()));
        m_bytes.append(t);
    }
    // The eight bytes go out in the machine's own order and Unpacker reads them back the same way.
    void real(double d) {
        char raw[sizeof d];
        std::memcpy(raw, &d, sizeof d);
        m_bytes.append(raw, sizeof raw);
    }
    // Moves the collected bytes out, so it is the last call on a packer.
    std::string take() { return std::move(m_bytes); }

  private:
    std::string m_bytes;
};

// Reads what Packer wrote, and must make the same calls in the same order because the bytes carry
// no types of their own. It holds a view, not a copy, so the bytes must stay in place while it is
// in use. A read that would pass the end throws through damaged.
class Unpacker {
  public:
    explicit Unpacker(std::string_view bytes) : m_bytes(bytes) {}
    std::int64_t integer() {
        std::uint64_t u = 0;
        for (int shift = 0;; shift += 7) {
            // A 64-bit number takes at most ten bytes, at shifts 0 to 63. An eleventh, or the end
            // of the data in the middle of a number, means damage, and stopping here also prevents
            // a shift wider than the type.
            if (m_at >= m_bytes.size() || shift > 63) damaged();
            const auto b = static_cast<unsigned char>(m_bytes[m_at++]);
            u |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) break;
        }
        // Undoes the folding of the sign. The bytes D8 04 give 88 + 4 * 128 = 600, which is even,
        // hence 300; a stored 1 is odd and gives 0 with every bit flipped, that is -1.
        return static_cast<std::int64_t>(u >> 1) ^ -static_cast<std::int64_t>(u & 1);
    }
    std::optional<std::int64_t> optionalInteger() {
        if (integer() == 0) return std::nullopt;
        return integer();
    }
    // The length of a list that follows: each element takes at least a byte.
    std::size_t count() {
        // Callers size a vector by this number, so it is checked before any memory is taken: a
        // damaged count of a million with twenty bytes left throws here instead of asking for a
        // million elements.
        const std::int64_t n = integer();
        if (n < 0 || static_cast<std::uint64_t>(n) > m_bytes.size() - m_at) damaged();
        return static_cast<std::size_t>(n);
    }
    std::string text() {
        // A negative length turns into a huge unsigned one and fails the comparison below. The
        // subtraction there cannot wrap, since the position is not moved past the end of the
        // bytes.
        const auto n = static_cast<std::size_t>(integer());
        if (n > m_bytes.size() - m_at) damaged();
        std::string t(m_bytes.substr(m_at, n));
        m_at += n;
        return t;
    }
    double real() {
        double d = 0;
        if (sizeof d > m_bytes.size() - m_at) damaged();
        // Copied byte by byte because the number may start at any offset in the blob, where
        // reading it through a double pointer would not be allowed.
        std::memcpy(&d, m_bytes.data() + m_at, sizeof d);
        m_at += sizeof d;
        return d;
    }

  private:
    [[noreturn]] static void damaged() {
        throw ArchiveError("Archiwum jest niespójne: uszkodzony zapis pobrania");
    }
    std::string_view m_bytes;
    std::size_t m_at = 0;
};

// What the user is told of a failed SQLite call.
[[noreturn]] void raise(const sql::SqliteError& e) {
    // Turns the kind of failure into a text the user can act on. It does not return, which lets
    // guarded end in it without a value.
    if (e.full())
        throw ArchiveError("Brak miejsca na dysku dla archiwum; pobranie nie zostało zapisane w archiwum (" +
                           std::string(e.what()) + ")");
    if (e.busy())
        throw ArchiveError("Archiwum jest zajęte przez inny program (" + std::string(e.what()) + ")");
    if (e.corrupt()) throw ArchiveError("Plik archiwum jest uszkodzony");
    throw ArchiveError("Błąd archiwum: " + std::string(e.what()));
}

// This is part of a sentence: moveAside and connect put it after the file's name. The texts of
// headerProblem and NewerSchema are shaped the same way, so they can be used in its place.
std::string damageText(const sql::SqliteError& e) {
    return e.code() == SQLITE_NOTADB ? "jest uszkodzone (to nie jest plik bazy danych)"
                                     : "jest uszkodzone (uszkodzona struktura bazy danych)";
}

// Runs f and hands on its result, or nothing for a void one, while a SqliteError leaves as an
// ArchiveError. Other exceptions are not caught here, so an ArchiveError thrown inside f keeps its
// own text.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const sql::SqliteError& e) {
        raise(e);
    }
}

std::string packMaksima(const core::KntrhMaksima& m) {
    Packer p;
    for (auto field : MaksimaFields) p.integer(m.*field);
    return p.take();
}

// There is no count to check against, so the length of MaksimaFields alone says how many numbers
// are read; a blob that is too short throws from integer.
core::KntrhMaksima unpackMaksima(std::string_view bytes) {
    core::KntrhMaksima m;
    Unpacker u(bytes);
    for (auto field : MaksimaFields) m.*field = static_cast<std::int32_t>(u.integer());
    return m;
}

}  // namespace

// The outcome is looked at before the code, so a refused, unchanged or repeated document is final
// whatever its status code says. Codes are compared as texts: "7" counts, "07" would not.
bool documentStatusFinal(const KeptDocument& d) {
    // Refused or not sent at all, nothing is to come; an accepted one is done once approved
    // (in any form), issued or cancelled.
    if (d.outcome == "odrzucony" || d.outcome == "bez zmian" || d.outcome == "ponowiony") return true;
    static const char* const finalCodes[] = {"7", "8", "9", "10", "13", "14"};
    return std::any_of(std::begin(finalCodes), std::end(finalCodes),
                       [&](const char* c) { return d.statusCode == c; });
}

std::filesystem::path defaultArchivePath() {
    return pathFromUtf8(Path_DATA) / "Archiwum.sqlite";
}

ArchiveSettings ArchiveSettings::fromProgramIni() {
    const IniFile ini(ProgramIni());
    ArchiveSettings s;
    // A missing entry counts as 1, so the archive is on unless the setting is 0.
    s.enabled = ini.readInteger("Archiwum", "Wlaczone", 1) != 0;
    // Zero means that nothing is dropped for its age. A negative number is raised to it, since
    // open would otherwise have to make sense of a cut-off lying in the future: -5 becomes 0.
    s.keepDays = std::max(0, ini.readInteger("Archiwum", "DniPrzechowywania", 0));
    return s;
}

// ---------------------------------------------------------------------------------------------

struct Archive::Impl {
    std::filesystem::path file;
    // Empty while a damaged file is being moved: the connection has to be closed first, because an
    // open file cannot be renamed on every platform. connect fills it again.
    std::unique_ptr<sql::Database> db;
    // Not owned. It is kept after opening because a later keep may find damage and has to tell the
    // user, so it must outlive the archive.
    UserInterface* ui = nullptr;
    ArchiveSettings settings;

    // The texts of the table of texts, both ways; read afresh by each keep and load, since
    // another process may have added some.
    std::unordered_map<std::string, std::int64_t> textIds;
    std::unordered_map<std::int64_t, std::string> texts;

    // Emptying both maps also drops ids that textId added during a keep which was then rolled
    // back; those ids are not in the file, and using them again would store references to nothing.
    // It needs to run before textId or textOf is used in an operation.
    void readTexts() {
        textIds.clear();
        texts.clear();
        sql::Statement s(*db, "SELECT id, text FROM texts");
        while (s.step()) {
            textIds.emplace(s.text(1), s.int64(0));
            texts.emplace(s.int64(0), s.text(1));
        }
    }

    // Gives the id of a text, adding it to the table and to both maps when it is new. The caller
    // passes its prepared INSERT, so that a download with many new texts does not prepare it for
    // each.
    std::int64_t textId(const std::string& text, sql::Statement& insert) {
        const auto it = textIds.find(text);
        if (it != textIds.end()) return it->second;
        insert.reset();
        insert.bind(1, text).run();
        // Has to follow the insert directly, as SQLite gives the id of the connection's latest
        // insert, whichever table that was.
        const std::int64_t id = db->lastInsertId();
        textIds.emplace(text, id);
        texts.emplace(id, text);
        return id;
    }

    // The reference points into the map and holds until the next readTexts. An id without a text
    // means a broken file and throws, rather than showing an empty name.
    const std::string& textOf(std::int64_t id) const {
        const auto it = texts.find(id);
        if (it == texts.end())
            throw ArchiveError("Archiwum jest niespójne: brak tekstu nr " + std::to_string(id));
        return it->second;
    }

    // Binds the kept columns of `row` from parameter `first` on.
    void bindCells(sql::Statement& s, int first, const MemTable& table, int row,
                   const std::vector<std::string_view>& columns, const std::vector<int>& layout,
                   sql::Statement& insertText) {
        // Column i goes to parameter first + i; keep passes 4, as three fixed parameters stand
        // before the cells. Each parameter is bound in every round, null included, so a statement
        // that is reused does not carry over a value from the row before.
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const int at = first + static_cast<int>(i);
            const FieldValue v = layout[i] < 0 ? FieldValue{} : table.cell(row, layout[i]);
            if (core::isNull(v)) {
                s.bindNull(at);
            } else if (const auto* text = std::get_if<std::string>(&v)) {
                // A text that repeats goes in as its id, which may insert it into the table of
                // texts at this point, before the row itself is written.
                if (ownText(columns[i]))
                    s.bind(at, *text);
                else
                    s.bind(at, textId(*text, insertText));
            } else if (const auto* n = std::get_if<int>(&v)) {
                s.bind(at, *n);
            } else if (const auto* b = std::get_if<bool>(&v)) {
                s.bind(at, *b ? 1 : 0);
            } else {
                // What remains after the tests above is a date. Should FieldValue gain another
                // type, std::get throws here instead of storing something wrong.
                bindMoment(s, at, std::get<TDateTime>(v));
            }
        }
    }

    // Appends one row to `table` from the statement's columns `first` ... .
    void appendCells(const sql::Statement& s, int first, MemTable& table,
                     const std::vector<std::string_view>& columns, const std::vector<int>& layout) const {
        // Opens a new record that the set calls below fill and that post completes. The caller
        // must already hold the table writable.
        core::RecordWrite write(table, core::RecordWrite::Mode::Append);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const int at = first + static_cast<int>(i);
            const int c = layout[i];
            // A column the table lacks and a null cell are treated alike: the field is not set,
            // and the new record keeps what it started with.
            if (c < 0 || s.isNull(at)) continue;
            // The type of the table's field picks the reading, since the file alone cannot tell a
            // number from a yes or no or from the id of a text: all three are integers there.
            switch (table.field(c).type) {
                case FieldType::Text:
                case FieldType::Memo:
                    if (ownText(columns[i]))
                        table.setText(c, s.text(at));
                    else
                        table.setText(c, textOf(s.int64(at)));
                    break;
                case FieldType::Integer:
                case FieldType::SmallInt:
                    table.setValue(c, s.integer(at));
                    break;
                case FieldType::Boolean:
                    table.setValue(c, s.int64(at) != 0);
                    break;
                case FieldType::Date:
                    table.setValue(c, momentAt(s, at));
                    break;
            }
        }
        write.post();
    }

    // Opens the file, moving a damaged one aside once and starting a new one in its place.
    void connect();
    void migrate();
    KeptId keep(const ResultTables& tables, const download::HerdDownload& download,
                const std::vector<download::RecordedMessage>& messages, TDateTime downloadedAt);
    std::vector<KeptSummary> summaries(const std::string& where, const std::string& producer,
                                       std::int64_t id);
};

namespace {

// Group rows as the list shows them, packed into the download's row.
std::string packGroups(const MemTable& table, const std::function<std::int64_t(const std::string&)>& textId) {
    // For each row this writes the id, the two text ids and the two optional counts, and summaries
    // reads them in that order. The list can thus show a download's groups without touching
    // group_rows.
    const int fId = table.requireField(core::fld::ID), fGt = table.requireField(core::fld::GT),
              fZakres = table.requireField(core::fld::ZakresWieku),
              fIlosc = table.requireField(core::fld::Ilosc), fPom = table.requireField(core::fld::IloscPom);
    Packer p;
    p.integer(table.recordCount());
    for (int r = 0; r < table.recordCount(); ++r) {
        // A missing ID is written as 0 and comes back as 0, unlike the two counts below, where
        // none and zero stay apart.
        p.integer(table.cell(r, fId).index() == 0 ? 0 : std::get<int>(table.cell(r, fId)));
        p.integer(textId(MemTable::toText(table.cell(r, fGt))));
        p.integer(textId(MemTable::toText(table.cell(r, fZakres))));
        for (int f : {fIlosc, fPom}) {
            const FieldValue v = table.cell(r, f);
            p.optionalInteger(core::isNull(v) ? std::nullopt : std::optional<std::int64_t>(std::get<int>(v)));
        }
    }
    return p.take();
}

std::string packStrings(const std::vector<std::string>& lines) {
    Packer p;
    p.integer(static_cast<std::int64_t>(lines.size()));
    for (const auto& line : lines) p.text(line);
    return p.take();
}

std::vector<std::string> unpackStrings(std::string_view bytes) {
    Unpacker u(bytes);
    std::vector<std::string> lines(u.count());
    for (auto& line : lines) line = u.text();
    return lines;
}

std::string packMessages(const std::vector<download::RecordedMessage>& messages) {
    Packer p;
    p.integer(static_cast<std::int64_t>(messages.size()));
    for (const auto& m : messages) {
        p.text(m.title);
        p.text(m.text);
        // The icon is stored as its number, so the values of MessageIcon must not be shifted by a
        // later change.
        p.integer(static_cast<int>(m.icon));
    }
    return p.take();
}

std::vector<download::RecordedMessage> unpackMessages(std::string_view bytes) {
    Unpacker u(bytes);
    std::vector<download::RecordedMessage> messages(u.count());
    for (auto& m : messages) {
        m.title = u.text();
        m.text = u.text();
        m.icon = static_cast<MessageIcon>(u.integer());
    }
    return messages;
}

// The producer row: each field's value with a flag for null.
std::string packRow(const MemTable& table, int row) {
    // The fields go in the table's own order, a tag before each: 0 null, 1 text, 2 whole number, 3
    // yes or no, 4 moment. A row of "X", null and 7 becomes the bytes 02 02 58, 00, 04 0E. No
    // names are stored, so reading needs a table with the same fields in the same order.
    Packer p;
    for (int c = 0; c < table.fieldCount(); ++c) {
        const FieldValue v = table.cell(row, c);
        if (core::isNull(v)) {
            p.integer(0);
        } else if (const auto* text = std::get_if<std::string>(&v)) {
            p.integer(1);
            p.text(*text);
        } else if (const auto* i = std::get_if<int>(&v)) {
            p.integer(2);
            p.integer(*i);
        } else if (const auto* b = std::get_if<bool>(&v)) {
            p.integer(3);
            p.integer(*b ? 1 : 0);
        } else {
            p.integer(4);
            p.real(std::get<TDateTime>(v));
        }
    }
    return p.take();
}

void unpackRow(std::string_view bytes, MemTable& table) {
    Unpacker u(bytes);
    // The caller must hold the table writable. One field is read for each field the table has now,
    // so a table with more fields than were kept runs out of bytes and throws.
    core::RecordWrite write(table, core::RecordWrite::Mode::Append);
    for (int c = 0; c < table.fieldCount(); ++c) {
        switch (u.integer()) {
            case 0:
                break;
            case 1:
                table.setText(c, u.text());
                break;
            case 2:
                table.setValue(c, static_cast<int>(u.integer()));
                break;
            case 3:
                table.setValue(c, u.integer() != 0);
                break;
            default:
                table.setValue(c, u.real());
                break;
        }
    }
    write.post();
}

// Compares cell by cell in row order, so the same rows in another order count as different. keep
// uses it to find unused slots that need rows of their own.
bool sameRows(const MemTable& a, const MemTable& b) {
    if (a.recordCount() != b.recordCount() || a.fieldCount() != b.fieldCount()) return false;
    for (int r = 0; r < a.recordCount(); ++r)
        for (int c = 0; c < a.fieldCount(); ++c)
            if (a.cell(r, c) != b.cell(r, c)) return false;
    return true;
}

}  // namespace

void Archive::Impl::migrate() {
    db->exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
    const std::vector<std::string> steps = schemaSteps();
    // The steps and the new version number are committed together, so a step that fails leaves the
    // file at its old version with its old tables, ready for another try.
    sql::Transaction t(*db);
    int version = 0;
    {
        // On an empty table max gives one row holding null, so a new file starts from version 0.
        // The block ends the statement before the steps below change the schema.
        sql::Statement s(*db, "SELECT max(version) FROM schema_version");
        if (s.step() && !s.isNull(0)) version = s.integer(0);
    }
    if (version > static_cast<int>(steps.size()))
        throw NewerSchema("pochodzi z nowszej wersji programu (schemat " + std::to_string(version) + ")");
    // A file at version 1 runs steps[1] alone and is then marked 2; a new one runs both. A file
    // already at the newest version passes without a step.
    for (int v = version; v < static_cast<int>(steps.size()); ++v) {
        db->exec(steps[static_cast<std::size_t>(v)]);
        // The old number is removed first, so the table holds a single row.
        db->exec("DELETE FROM schema_version");
        sql::Statement s(*db, "INSERT INTO schema_version(version) VALUES (?)");
        s.bind(1, v + 1).run();
    }
    t.commit();
}

KeptId Archive::Impl::keep(const ResultTables& tables, const download::HerdDownload& download,
                           const std::vector<download::RecordedMessage>& messages, TDateTime downloadedAt) {
    // Slot 0 holds the total, and the herds follow from slot 1. The matching below compares memory
    // tables alone and is finished before the transaction starts, so the file is not held for
    // writing meanwhile.
    const MemTable& total = tables.mdRZ(0);
    const int slotsInUse = tables.slotsInUse();
    const std::vector<int> totalLayout = layoutOf(total, ReadOutColumns);
    const std::vector<int> totalHerdLayout = layoutOf(total, HerdColumns);

    // Each herd table holds its herd's rows of the total, with fewer fields, in the same
    // order: such a table is kept as a mark on the total's rows. One that does not (an animal
    // whose herd row could not be written) is kept whole.
    std::vector<int> rowSlot(static_cast<std::size_t>(total.recordCount()), 0);
    // Indexed by slot number, so the entry for slot 0 stays false: the total is stored in animals
    // in any case.
    std::vector<bool> ownRows(static_cast<std::size_t>(core::HerdSlotCount), false);
    for (int slot = 1; slot <= slotsInUse; ++slot) {
        const MemTable& herd = tables.mdRZ(slot);
        const std::vector<int> herdLayout = layoutOf(herd, HerdColumns);
        std::vector<int> taken;
        // The search moves forward through the total and does not go back, which is what checks
        // the order. With total rows A B C D, herd 1 = A C and herd 2 = B D mark them 1 2 1 2. Had
        // herd 2 been D B, D would match at the end, B would not be found, and herd 2 would be
        // kept whole.
        int at = 0;
        bool matched = herd.fieldCount() == static_cast<int>(HerdColumns.size());
        for (int r = 0; matched && r < herd.recordCount(); ++r) {
            auto same = [&](int t) {
                // animals has one slot per row, so a row already taken by one herd cannot serve
                // another, even when its fields are equal.
                if (rowSlot[static_cast<std::size_t>(t)] != 0) return false;
                for (std::size_t c = 0; c < HerdColumns.size(); ++c) {
                    // A field missing from a table counts as null, the same value bindCells would
                    // store for it.
                    const FieldValue mine = herdLayout[c] < 0 ? FieldValue{} : herd.cell(r, herdLayout[c]);
                    const FieldValue theirs =
                        totalHerdLayout[c] < 0 ? FieldValue{} : total.cell(t, totalHerdLayout[c]);
                    if (mine != theirs) return false;
                }
                return true;
            };
            while (at < total.recordCount() && !same(at)) ++at;
            if (at == total.recordCount()) {
                matched = false;
                break;
            }
            taken.push_back(at);
            rowSlot[static_cast<std::size_t>(at++)] = slot;
        }
        if (!matched) {
            // The marks of a herd that failed halfway are taken back. Otherwise load would put
            // these animals into the herd table twice, once from animals and once from herd_rows;
            // and later herds can now match the rows.
            for (int t : taken) rowSlot[static_cast<std::size_t>(t)] = 0;
            ownRows[static_cast<std::size_t>(slot)] = true;
        }
    }

    // From here to the commit the download is one unit: another process sees it whole or not at
    // all, and texts added on the way go with it if it fails.
    sql::Transaction transaction(*db);
    readTexts();
    sql::Statement insertText(*db, "INSERT INTO texts(text) VALUES (?)");
    auto idOf = [&](const std::string& text) { return textId(text, insertText); };

    const MemTable& producerTable = tables.mdProducent();
    std::string producer, name;
    // With no producer row both texts stay empty and producer_row is stored as null, which load
    // takes as a sign to leave the producer table empty.
    if (!producerTable.isEmpty()) {
        producer = MemTable::toText(producerTable.cell(0, producerTable.requireField(core::fld::PRODUCENT)));
        name = MemTable::toText(producerTable.cell(0, producerTable.requireField(core::fld::NAZWA)));
    }
    KeptId id = 0;
    {
        sql::Statement s(
            *db,
            "INSERT INTO downloads(producer, name, state_date, welfare_date, today, downloaded_at,"
            " switches, maksima, slots_in_use, animals, producer_row, groups, error_log, messages)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, producer).bind(2, name);
        bindMoment(s, 3, download.stateDate());
        bindMoment(s, 4, download.welfareDate());
        bindMoment(s, 5, download.today());
        // downloaded_at is bound directly, not through bindMoment: the column may not be null, and
        // the lists, previous and the keeping time all compare by it.
        s.bind(6, downloadedAt).bind(7, switchBits(download.switches()));
        s.bind(8, packMaksima(download.maksima()), true);
        s.bind(9, slotsInUse).bind(10, total.recordCount());
        if (producerTable.isEmpty())
            s.bindNull(11);
        else
            s.bind(11, packRow(producerTable, 0), true);
        // Packing may insert new texts through idOf while this statement is still being bound.
        // That is harmless to the id read below, because the row itself is inserted afterwards by
        // run.
        s.bind(12, packGroups(tables.mdGT(0), idOf), true);
        s.bind(13, packStrings(download.errorLog()), true);
        s.bind(14, packMessages(messages), true);
        s.run();
        // Read before any further insert, as new texts in the rows below would change it. The rows
        // of the other tables refer to the download by this id.
        id = db->lastInsertId();
    }
    // An end of the program here or at the next two points comes before the commit, so nothing of
    // this download would remain in the file; at archive-committed it is there whole.
    testStopPoint("archive-download");

    {
        sql::Statement s(*db, "INSERT INTO slots(download, slot, code, own_rows) VALUES (?, ?, ?, ?)");
        for (int slot = 0; slot < core::HerdSlotCount; ++slot) {
            const std::string& code = tables.slot(slot).kod;
            // Herd slots without a code are left out, and load leaves them as resetSlotCodes made
            // them. Slot 0 is written in any case.
            if (slot != 0 && code.empty()) continue;
            s.reset();
            s.bind(1, id).bind(2, slot).bind(3, code).bind(4,
                                                           ownRows[static_cast<std::size_t>(slot)] ? 1 : 0);
            s.run();
        }
    }

    {
        sql::Statement s(*db, "INSERT INTO animals(download, pos, slot" + columnList(ReadOutColumns) +
                                  ") VALUES (?, ?, ?" + placeholders(ReadOutColumns.size()) + ")");
        for (int r = 0; r < total.recordCount(); ++r) {
            s.reset();
            // The row's place in the total is stored as pos, which load sorts by. The slot is the
            // herd found above, or 0 when no herd table claimed the row.
            s.bind(1, id).bind(2, r).bind(3, rowSlot[static_cast<std::size_t>(r)]);
            bindCells(s, 4, total, r, ReadOutColumns, totalLayout, insertText);
            s.run();
        }
    }
    testStopPoint("archive-animals");

    // Every row of a slot's table into the rows of `into` (herd_rows, group_rows).
    auto putRows = [&](sql::Statement& into, const MemTable& table, int slot,
                       const std::vector<std::string_view>& columns) {
        // Worked out for each table, as a herd table that did not match may have other fields than
        // the rest.
        const std::vector<int> layout = layoutOf(table, columns);
        for (int r = 0; r < table.recordCount(); ++r) {
            into.reset();
            into.bind(1, id).bind(2, slot).bind(3, r);
            bindCells(into, 4, table, r, columns, layout, insertText);
            into.run();
        }
    };

    {
        sql::Statement s(*db, "INSERT INTO herd_rows(download, slot, pos" + columnList(HerdColumns) +
                                  ") VALUES (?, ?, ?" + placeholders(HerdColumns.size()) + ")");
        for (int slot = 1; slot <= slotsInUse; ++slot)
            if (ownRows[static_cast<std::size_t>(slot)]) putRows(s, tables.mdRZ(slot), slot, HerdColumns);
    }

    {
        sql::Statement s(*db, "INSERT INTO group_rows(download, slot, pos" + columnList(GroupColumns) +
                                  ") VALUES (?, ?, ?" + placeholders(GroupColumns.size()) + ")");
        auto put = [&](const MemTable& table, int slot) { putRows(s, table, slot, GroupColumns); };
        // Starts at 0, so the groups of the total are stored with those of the herds in use.
        for (int slot = 0; slot <= slotsInUse; ++slot) put(tables.mdGT(slot), slot);
        // The unused slots hold the catalogue alike: once for all, and any that differs itself.
        if (slotsInUse < core::MaxHerdSlots) {
            // The first unused slot serves as the pattern. With three slots in use, slot 4 is
            // stored once under -1, and slots from 5 on get rows of their own if they differ from
            // it.
            const MemTable& unused = tables.mdGT(slotsInUse + 1);
            // Being -1, these rows sort before the rows of real slots, and load depends on meeting
            // them first.
            put(unused, UnusedSlots);
            for (int slot = slotsInUse + 2; slot < core::HerdSlotCount; ++slot)
                if (!sameRows(tables.mdGT(slot), unused)) put(tables.mdGT(slot), slot);
        }
    }
    testStopPoint("archive-groups");
    transaction.commit();
    testStopPoint("archive-committed");
    return id;
}

std::vector<KeptSummary> Archive::Impl::summaries(const std::string& where, const std::string& producer,
                                                  std::int64_t id) {
    // Needed for the group names below, and load relies on it too: it asks for a summary first and
    // then uses the map for its own rows.
    readTexts();
    sql::Statement s(*db,
                     "SELECT id, producer, name, state_date, welfare_date, downloaded_at, switches, maksima,"
                     " slots_in_use, animals, groups FROM downloads " +
                         where);
    // Both this and the next line fill parameter 1, so a caller gives a producer or an id, not
    // both, and a condition with a single question mark to match. An id of 0 is not bound; SQLite
    // then compares with null, and no download is found.
    if (!producer.empty()) s.bind(1, producer);
    if (id != 0) s.bind(1, id);
    std::vector<KeptSummary> out;
    while (s.step()) {
        KeptSummary k;
        k.id = s.int64(0);
        k.producer = s.text(1);
        k.name = s.text(2);
        k.stateDate = momentAt(s, 3);
        k.welfareDate = momentAt(s, 4);
        k.downloadedAt = momentAt(s, 5);
        k.switches = switchesOf(s.int64(6));
        k.maksima = unpackMaksima(s.blob(7));
        k.herds = s.integer(8);
        k.animals = s.integer(9);
        // Read in the order packGroups wrote: id, two texts, two optional counts. A count that was
        // missing leaves the field of the new GroupCount as it is.
        Unpacker u(s.blob(10));
        k.groups.resize(u.count());
        for (GroupCount& g : k.groups) {
            g.id = static_cast<int>(u.integer());
            g.gt = textOf(u.integer());
            g.zakres = textOf(u.integer());
            if (auto v = u.optionalInteger()) g.ilosc = static_cast<int>(*v);
            if (auto v = u.optionalInteger()) g.iloscPom = static_cast<int>(*v);
        }
        out.push_back(std::move(k));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

Archive::Archive(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// Defined here because the unique_ptr can delete an Impl just where the whole type is known.
Archive::~Archive() = default;

const std::filesystem::path& Archive::path() const {
    return m_impl->file;
}

namespace {

// SQLite stores the numbers of its header with the highest byte first on any machine, so they are
// put together by hand: the bytes 00 00 01 02 give 258.
std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Appends to the whole name and keeps the extension: Archiwum.sqlite with "-wal" is
// Archiwum.sqlite-wal, the name SQLite itself gives to the journal beside that file.
std::filesystem::path withSuffix(const std::filesystem::path& file, const std::string& suffix) {
    std::filesystem::path p = file;
    p += pathFromUtf8(suffix);
    return p;
}

// Why the file cannot be an archive, seen from its header alone; empty when it may be one.
std::string headerProblem(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // A missing or empty file is no problem, as SQLite starts a new database in it. A size that
    // cannot be read is left for the opening itself to report.
    if (ec || size == 0) return {};
    std::ifstream in(file, std::ios::binary);
    char raw[100] = {};
    in.read(raw, sizeof raw);
    unsigned char h[100];
    std::memcpy(h, raw, sizeof h);
    // A database header is 100 bytes long. The comparison takes 16 because the signature's 15
    // characters are followed by a zero byte that belongs to it.
    if (in.gcount() < static_cast<std::streamsize>(sizeof raw) ||
        std::memcmp(raw, "SQLite format 3", 16) != 0)
        return "jest uszkodzone (to nie jest plik bazy danych)";
    // The page size stands in two bytes, where 65536 does not fit and is written as 1. It is held
    // in 64 bits so that multiplying it by the page count below cannot overflow.
    std::uint64_t pageSize = (std::uint32_t{h[16]} << 8) | h[17];
    if (pageSize == 1) pageSize = 65536;
    // The number of pages the file should have. With 10 pages of 4096 bytes, a file shorter than
    // 40960 bytes has lost its end; a longer one is not objected to.
    const std::uint32_t pages = bigEndian32(h + 28);
    // The page count holds only when written by the same change as the counter beside it, and
    // not while a journal is there: a program that died halfway through moving the journal's
    // pages into the file left the file short, and SQLite finishes the move.
    const std::filesystem::path wal = withSuffix(file, "-wal");
    // When the journal is there but its size cannot be read, file_size returns its largest value,
    // so the file counts as having a journal and its length is not judged.
    const bool journal = std::filesystem::exists(wal, ec) && std::filesystem::file_size(wal, ec) > 0;
    if (pages != 0 && !journal && bigEndian32(h + 24) == bigEndian32(h + 92) && size < pages * pageSize)
        return "jest uszkodzone (plik jest obcięty)";
    return {};
}

std::unique_ptr<sql::Database> openDatabase(const std::filesystem::path& file) {
    auto db = std::make_unique<sql::Database>(file, true);
    // A double-quoted word is a name, never a text, on both builds alike.
    sqlite3_db_config(db->handle(), SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db->handle(), SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // Another process (the window and a command line) may be writing: wait for it.
    db->exec("PRAGMA busy_timeout = 10000");
    // In this mode others can go on reading while one process writes. The latest changes may lie
    // in the -wal file, which is why moving or copying the main file alone is not enough.
    db->exec("PRAGMA journal_mode = WAL");
    // With this journal mode a power cut may cost the last commits but does not break the file,
    // and a commit does not have to wait for the disk.
    db->exec("PRAGMA synchronous = NORMAL");
    // SQLite leaves this off by default and keeps it per connection, so it is set at each opening.
    // Without it, deleting a download would leave its rows in slots, animals, herd_rows and
    // group_rows. It has no effect inside a transaction and so comes before migrate.
    db->exec("PRAGMA foreign_keys = ON");
    return db;
}

// Moves the damaged file (and its journal) aside under a name of its own.
void moveAside(const std::filesystem::path& file, const std::string& problem, UserInterface& ui) {
    // The caller has to close its own connection before this, as connect, open and keep do;
    // otherwise the renaming may be refused.
    const std::filesystem::path folder = file.parent_path();
    const std::string stem = utf8FromPath(file.stem());
    std::filesystem::path target = folder / pathFromUtf8(stem + "-uszkodzone-" + nowText() + ".sqlite");
    // A name already taken, say by a second move within the same second, gets " (2)", " (3)" and
    // so on, so an earlier file set aside is not overwritten.
    for (int n = 2; std::filesystem::exists(target) && n < 100; ++n)
        target =
            folder / pathFromUtf8(stem + "-uszkodzone-" + nowText() + " (" + std::to_string(n) + ").sqlite");
    auto cannotMove = [&] {
        throw ArchiveError(
            "Archiwum „" + utf8FromPath(file) + "” " + problem +
            ", a nie można go przenieść (jest otwarte w innym programie albo brak uprawnień do "
            "folderu). Pobranie nie zostało zapisane w archiwum.");
    };
    // The journals first: a new file beside the damaged one's journal would take its frames.
    std::error_code ec;
    for (const char* journal : {"-wal", "-shm", "-journal"}) {
        const std::filesystem::path from = withSuffix(file, journal);
        if (!std::filesystem::exists(from, ec)) continue;
        // The journal takes the new name of its database with the same suffix, so SQLite still
        // finds the two together if someone opens the moved file.
        std::filesystem::rename(from, withSuffix(target, journal), ec);
        if (ec) cannotMove();
    }
    std::filesystem::rename(file, target, ec);
    if (ec) cannotMove();
    // Reached after the renaming has succeeded, since cannotMove throws. The user thus learns
    // where the old downloads now are.
    ui.message(Title,
               "Archiwum „" + utf8FromPath(file) + "” " + problem + " i zostało przeniesione do „" +
                   utf8FromPath(target) + "”. Założono nowe archiwum.",
               MessageIcon::Warning);
}

std::filesystem::path copyPath(const std::filesystem::path& file) {
    return file.parent_path() / pathFromUtf8(utf8FromPath(file.stem()) + "-kopia.sqlite");
}

// The weekly copy is due when there is none or the last one is older than seven days.
bool copyDue(sql::Database& db, const std::filesystem::path& file) {
    const std::filesystem::path copy = copyPath(file);
    std::error_code ec;
    if (std::filesystem::exists(copy, ec)) {
        const auto age =
            std::filesystem::file_time_type::clock::now() - std::filesystem::last_write_time(copy, ec);
        // If the age cannot be read, the copy counts as due.
        if (!ec && age < std::chrono::hours(24 * 7)) return false;
    }
    // An archive without downloads is not copied. One just started in place of a damaged file
    // would otherwise replace the last good copy with an empty one.
    sql::Statement any(db, "SELECT 1 FROM downloads LIMIT 1");
    return any.step();
}

// A whole check of the file's structure: too slow for every start (a third of a second for
// 150 MB), but made before the weekly copy, so that a damaged file never replaces a good copy.
bool structureSound(sql::Database& db) {
    try {
        // A sound file gives a single row with "ok"; otherwise the rows describe what is wrong, so
        // looking at the first is enough.
        sql::Statement check(db, "PRAGMA quick_check");
        return check.step() && check.text(0) == "ok";
    } catch (const sql::SqliteError& e) {
        // Damage may also stop the check itself with an error, and that is an answer too. Anything
        // else, such as a busy file, is thrown on, because a false result makes open move the
        // archive aside.
        if (e.corrupt()) return false;
        throw;
    }
}

// The weekly copy, made whole under a temporary name before it replaces the last one.
void weeklyCopy(sql::Database& db, const std::filesystem::path& file, UserInterface& ui) {
    const std::filesystem::path copy = copyPath(file);
    const std::filesystem::path temporary = withSuffix(copy, ".tmp");
    std::error_code ec;
    if (std::filesystem::exists(temporary, ec)) {
        // Another program makes the copy just now; one that died leaves an old temporary.
        const auto age =
            std::filesystem::file_time_type::clock::now() - std::filesystem::last_write_time(temporary, ec);
        // A temporary file younger than an hour is taken for another program's work in progress,
        // and the copy is left to it. An older one is removed below.
        if (!ec && age < std::chrono::hours(1)) return;
    }
    try {
        // VACUUM INTO refuses a target that already holds data, so the leftover must go first.
        std::filesystem::remove(temporary, ec);
        // Writes a compact copy of one consistent state, with changes still lying in the -wal
        // file, which a plain copy of the main file would miss.
        sql::Statement vacuum(db, "VACUUM INTO ?");
        vacuum.bind(1, utf8FromPath(temporary)).run();
        std::filesystem::rename(temporary, copy, ec);
        if (ec) {
            // Tried when the direct rename is refused, as where an existing target is not
            // replaced: the last copy is removed and the rename made again. The new copy is
            // already complete by then.
            std::filesystem::remove(copy, ec);
            std::filesystem::rename(temporary, copy, ec);
        }
        // Turned into a SqliteError so that the handler below deals with a failed rename and a
        // failed copy in the same way.
        if (ec) throw sql::SqliteError(0, ec.message());
    } catch (const sql::SqliteError& e) {
        // A copy that fails costs a warning and no more: the archive itself is in order, and
        // opening goes on. The half-made file is removed, or it would hold back the next try for
        // an hour.
        std::filesystem::remove(temporary, ec);
        ui.message(Title, "Nie utworzono kopii archiwum „" + utf8FromPath(copy) + "”: " + e.what(),
                   MessageIcon::Warning);
    }
}

}  // namespace

std::unique_ptr<Archive> Archive::open(const std::filesystem::path& file, UserInterface& ui,
                                       const ArchiveSettings& settings) {
    auto impl = std::make_unique<Impl>();
    impl->file = file;
    impl->ui = &ui;
    impl->settings = settings;
    std::error_code ec;
    // The error is not looked at here; without the folder, the opening in connect fails and
    // reports it.
    if (!file.parent_path().empty()) std::filesystem::create_directories(file.parent_path(), ec);
    impl->connect();
    guarded([&] {
        if (settings.keepDays > 0) {
            sql::Transaction t(*impl->db);
            sql::Statement s(*impl->db, "DELETE FROM downloads WHERE downloaded_at < ?");
            // With 30 days, downloads from before this moment thirty days ago go, time of day
            // included. Their rows follow through the foreign keys, while the sent documents stay.
            s.bind(1, Now() - settings.keepDays).run();
            t.commit();
        }
    });
    // Comes after the dropping of old downloads, so the copy does not hold them either.
    if (guarded([&] { return copyDue(*impl->db, file); })) {
        if (guarded([&] { return structureSound(*impl->db); })) {
            weeklyCopy(*impl->db, file, ui);
        } else {
            // The connection is closed before the file is renamed. connect then makes a new
            // archive under the old name, and the last weekly copy stays as it was.
            impl->db.reset();
            moveAside(file, "jest uszkodzone (uszkodzona struktura bazy danych)", ui);
            impl->connect();
        }
    }
    return std::unique_ptr<Archive>(new Archive(std::move(impl)));
}

// Makes at most two attempts. A damaged file or a newer schema found in the first is moved aside,
// and the second starts from an empty place; a problem found then is thrown, so the loop cannot go
// on moving files.
void Archive::Impl::connect() {
    for (int attempt = 0;; ++attempt) {
        std::string problem = headerProblem(file);
        if (problem.empty()) {
            try {
                db = openDatabase(file);
                migrate();
                // SQLite does not keep this limit in the file, so it is set for each connection.
                // It comes after migrate, and a write beyond it fails as a full database does.
                if (settings.maxPageCount > 0)
                    db->exec("PRAGMA max_page_count = " + std::to_string(settings.maxPageCount));
                return;
            } catch (const NewerSchema& e) {
                problem = e.what();
            } catch (const sql::SqliteError& e) {
                // Only damage on the first attempt leads to moving the file. A busy file or
                // missing rights say nothing against its contents, so it stays where it is and the
                // error goes to the user.
                if (!e.corrupt() || attempt > 0) {
                    db.reset();
                    if (e.code() == SQLITE_CANTOPEN)
                        throw ArchiveError("Nie można otworzyć archiwum „" + utf8FromPath(file) +
                                           "”: " + e.what());
                    raise(e);
                }
                problem = damageText(e);
            }
        }
        db.reset();
        if (attempt > 0)
            throw ArchiveError("Nie można założyć archiwum „" + utf8FromPath(file) + "”: " + problem);
        moveAside(file, problem, *ui);
    }
}

KeptId Archive::keep(const ResultTables& tables, const download::HerdDownload& download,
                     const std::vector<download::RecordedMessage>& messages, TDateTime downloadedAt) {
    return guarded([&] {
        try {
            return m_impl->keep(tables, download, messages, downloadedAt);
        } catch (const sql::SqliteError& e) {
            // Other failures, such as a full disk, go to guarded and leave the file in place. By
            // now the failed keep has released its statements and its transaction, so the
            // connection can be closed below.
            if (!e.corrupt()) throw;
            // Damage that the opening did not see: the file goes aside and the download is kept
            // in a new one, once.
            m_impl->db.reset();
            moveAside(m_impl->file, damageText(e), *m_impl->ui);
            m_impl->connect();
            // Starts from the beginning, reading the texts of the new file and numbering afresh.
            // If this fails too, the error goes to guarded. Earlier downloads stay in the file set
            // aside.
            return m_impl->keep(tables, download, messages, downloadedAt);
        }
    });
}

std::vector<KeptSummary> Archive::list(const std::string& producer) const {
    return guarded([&] {
        // Newest first, with the id deciding between downloads of the same moment. The producer's
        // condition and its parameter are there or missing together, as summaries binds the
        // producer when it is not empty.
        return m_impl->summaries(producer.empty() ? "ORDER BY downloaded_at DESC, id DESC"
                                                  : "WHERE producer = ? ORDER BY downloaded_at DESC, id DESC",
                                 producer, 0);
    });
}

std::optional<KeptSummary> Archive::summary(KeptId id) const {
    return guarded([&]() -> std::optional<KeptSummary> {
        auto found = m_impl->summaries("WHERE id = ?", {}, id);
        if (found.empty()) return std::nullopt;
        return std::move(found.front());
    });
}

std::optional<KeptId> Archive::previous(KeptId id) const {
    return guarded([&]() -> std::optional<KeptId> {
        // Joins the download to the others of its producer and takes the latest one before it, the
        // id again settling equal moments. With ids 4 on day 10 and 7 and 9 both on day 12, the
        // one before 9 is 7, and before 7 is 4. The first download, like an unknown id, gives
        // nothing.
        sql::Statement s(
            *m_impl->db,
            "SELECT p.id FROM downloads d JOIN downloads p ON p.producer = d.producer"
            " AND (p.downloaded_at < d.downloaded_at OR (p.downloaded_at = d.downloaded_at AND p.id < d.id))"
            " WHERE d.id = ? ORDER BY p.downloaded_at DESC, p.id DESC LIMIT 1");
        s.bind(1, id);
        if (!s.step()) return std::nullopt;
        return s.int64(0);
    });
}

KeptRun Archive::load(KeptId id, ResultTables& tables) const {
    return guarded([&] {
        Impl& m = *m_impl;
        auto found = m.summaries("WHERE id = ?", {}, id);
        // Checked before the first table is touched, so asking for an unknown download leaves the
        // caller's tables as they were. A failure further down leaves them cleared or partly
        // filled.
        if (found.empty()) throw ArchiveError("W archiwum nie ma pobrania nr " + std::to_string(id));
        KeptRun run;
        run.summary = std::move(found.front());

        for (int slot = 0; slot < core::HerdSlotCount; ++slot) {
            for (MemTable* t : {&tables.mdRZ(slot), &tables.mdGT(slot)}) {
                core::WritableScope writable(tables, *t);
                t->clear();
            }
        }
        tables.resetSlotCodes();
        tables.setSlotsInUse(0);
        {
            core::WritableScope writable(tables, tables.mdProducent());
            tables.mdProducent().clear();
        }

        {
            sql::Statement s(*m.db, "SELECT slot, code FROM slots WHERE download = ?");
            s.bind(1, id);
            while (s.step()) {
                const int slot = s.integer(0);
                if (slot >= 0 && slot < core::HerdSlotCount) tables.slot(slot).kod = s.text(1);
            }
        }
        // Must be set before the group rows are read, because the code there asks slotsInUse which
        // slots are unused. The number is held within the slots there are, whatever the file says.
        tables.setSlotsInUse(std::clamp(run.summary.herds, 0, core::MaxHerdSlots));
        {
            sql::Statement s(*m.db, "SELECT producer_row, error_log, messages FROM downloads WHERE id = ?");
            s.bind(1, id);
            if (s.step()) {
                if (!s.isNull(0)) {
                    core::WritableScope writable(tables, tables.mdProducent());
                    unpackRow(s.blob(0), tables.mdProducent());
                }
                run.errorLog = unpackStrings(s.blob(1));
                run.messages = unpackMessages(s.blob(2));
            }
        }

        // Holds the tables of all slots writable until the function ends, rather than opening and
        // closing them for each animal.
        std::array<std::unique_ptr<core::WritableScope>, core::HerdSlotCount> writable;
        for (int slot = 0; slot < core::HerdSlotCount; ++slot) {
            writable[static_cast<std::size_t>(slot)] =
                std::make_unique<core::WritableScope>(tables, tables.mdRZ(slot));
            tables.mdRZ(slot).beginBulk();
        }
        // Ends the bulk filling even when a row throws. Being declared after the writable scopes
        // it is destroyed before them, so the tables are still writable at that time.
        struct EndBulk {
            ResultTables& tables;
            ~EndBulk() {
                for (int slot = 0; slot < core::HerdSlotCount; ++slot) tables.mdRZ(slot).endBulk();
            }
        } endBulk{tables};
        {
            sql::Statement s(*m.db, "SELECT slot" + columnList(ReadOutColumns) +
                                        " FROM animals WHERE download = ? ORDER BY pos");
            s.bind(1, id);
            MemTable& total = tables.mdRZ(0);
            const std::vector<int> totalLayout = layoutOf(total, ReadOutColumns);
            // The herd tables take the first columns of the same rows.
            std::vector<std::vector<int>> herdLayouts;
            for (int slot = 0; slot < core::HerdSlotCount; ++slot)
                herdLayouts.push_back(layoutOf(tables.mdRZ(slot), HerdColumns));
            while (s.step()) {
                // Each row goes to the total, and a row with a herd's slot also to that herd.
                // Marks 1 2 1 2 on A B C D rebuild herd 1 as A C and herd 2 as B D, in the order
                // they had. HerdColumns is the beginning of ReadOutColumns, so both readings start
                // at column 1.
                m.appendCells(s, 1, total, ReadOutColumns, totalLayout);
                const int slot = s.integer(0);
                if (slot > 0 && slot < core::HerdSlotCount)
                    m.appendCells(s, 1, tables.mdRZ(slot), HerdColumns,
                                  herdLayouts[static_cast<std::size_t>(slot)]);
            }
        }
        {
            sql::Statement s(*m.db, "SELECT slot" + columnList(HerdColumns) +
                                        " FROM herd_rows WHERE download = ? ORDER BY slot, pos");
            s.bind(1, id);
            // These are the herds that did not match the total. Their animals stand in animals
            // with slot 0, unless another herd claimed them, so they were not added to these
            // tables above.
            while (s.step()) {
                const int slot = s.integer(0);
                if (slot <= 0 || slot >= core::HerdSlotCount) continue;
                MemTable& herd = tables.mdRZ(slot);
                m.appendCells(s, 1, herd, HerdColumns, layoutOf(herd, HerdColumns));
            }
        }
        {
            sql::Statement s(*m.db, "SELECT slot" + columnList(GroupColumns) +
                                        " FROM group_rows WHERE download = ? ORDER BY slot, pos");
            s.bind(1, id);
            std::vector<bool> filled(static_cast<std::size_t>(core::HerdSlotCount), false);
            // One layout serves all group tables, so they need to have the same fields in the same
            // order.
            const std::vector<int> layout = layoutOf(tables.mdGT(0), GroupColumns);
            // Rows for every unused slot come first (slot -1), a slot's own replace them.
            while (s.step()) {
                const int slot = s.integer(0);
                if (slot == UnusedSlots) {
                    // Each shared row is added to every unused slot in turn, so after the last one
                    // all of them hold the whole catalogue.
                    for (int u = tables.slotsInUse() + 1; u < core::HerdSlotCount; ++u) {
                        MemTable& t = tables.mdGT(u);
                        core::WritableScope scope(tables, t);
                        m.appendCells(s, 1, t, GroupColumns, layout);
                    }
                    continue;
                }
                if (slot < 0 || slot >= core::HerdSlotCount) continue;
                MemTable& t = tables.mdGT(slot);
                if (slot > tables.slotsInUse() && !filled[static_cast<std::size_t>(slot)]) {
                    // This unused slot differed from the others: its own rows replace theirs.
                    core::WritableScope scope(tables, t);
                    // Done once, at the slot's first own row, with filled remembering it; clearing
                    // at each row would leave just the last. With three slots in use, a differing
                    // slot 7 first gets the shared rows, loses them here and then collects its
                    // own. Slots in use got no shared rows and need no clearing.
                    t.clear();
                    filled[static_cast<std::size_t>(slot)] = true;
                }
                core::WritableScope scope(tables, t);
                m.appendCells(s, 1, t, GroupColumns, layout);
            }
            for (int slot = 0; slot < core::HerdSlotCount; ++slot) tables.mdGT(slot).first();
        }
        for (int slot = 0; slot < core::HerdSlotCount; ++slot) tables.mdRZ(slot).first();
        return run;
    });
}

void Archive::remove(KeptId id) {
    guarded([&] {
        sql::Transaction t(*m_impl->db);
        // The rows that refer to the download go with it. Its texts stay in the table of texts,
        // since other downloads may use them.
        sql::Statement s(*m_impl->db, "DELETE FROM downloads WHERE id = ?");
        s.bind(1, id).run();
        // Thrown before the commit, so the caller learns that the id was unknown instead of taking
        // the removal for done.
        if (m_impl->db->changes() == 0)
            throw ArchiveError("W archiwum nie ma pobrania nr " + std::to_string(id));
        t.commit();
    });
}

std::vector<TrendPoint> Archive::trend(const std::string& producer) const {
    return guarded([&] {
        std::vector<TrendPoint> points;
        // Oldest first, the opposite of list, so the points come in the order of time.
        auto kept = m_impl->summaries("WHERE producer = ? ORDER BY downloaded_at, id", producer, 0);
        for (KeptSummary& k : kept)
            points.push_back({k.id, k.downloadedAt, k.stateDate, std::move(k.groups)});
        return points;
    });
}

void Archive::keepDocument(const KeptDocument& d) {
    guarded([&] {
        // A document is known by its producer, animal, new direction and time of sending. Keeping
        // it again updates the row, which keeps its id, instead of adding another. The status is
        // overwritten as well, so d has to carry the latest one; d.id is not used.
        sql::Transaction t(*m_impl->db);
        sql::Statement s(*m_impl->db,
                         "INSERT INTO documents(producer, animal, herd, old_type, new_type, old_direction,"
                         " new_direction, number, sent_at, outcome, status_code, status_text, status_read_at)"
                         " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                         " ON CONFLICT(producer, animal, new_direction, sent_at) DO UPDATE SET"
                         " herd = excluded.herd, old_type = excluded.old_type, new_type = excluded.new_type,"
                         " old_direction = excluded.old_direction, number = excluded.number,"
                         " outcome = excluded.outcome, status_code = excluded.status_code,"
                         " status_text = excluded.status_text, status_read_at = excluded.status_read_at");
        s.bind(1, d.producer).bind(2, d.animal).bind(3, d.herd).bind(4, d.oldType).bind(5, d.newType);
        s.bind(6, d.oldDirection).bind(7, d.newDirection).bind(8, d.number).bind(9, d.sentAt);
        s.bind(10, d.outcome).bind(11, d.statusCode).bind(12, d.statusText).bind(13, d.statusReadAt);
        s.run();
        t.commit();
    });
}

void Archive::setDocumentStatus(std::int64_t id, const std::string& code, const std::string& text,
                                const std::string& readAt) {
    guarded([&] {
        sql::Transaction t(*m_impl->db);
        sql::Statement s(
            *m_impl->db,
            "UPDATE documents SET status_code = ?, status_text = ?, status_read_at = ? WHERE id = ?");
        s.bind(1, code).bind(2, text).bind(3, readAt).bind(4, id).run();
        // SQLite counts a matched row even when the new values equal the old, so zero means that
        // there is no such document, not that nothing changed.
        if (m_impl->db->changes() == 0)
            throw ArchiveError("W archiwum nie ma dokumentu nr " + std::to_string(id));
        t.commit();
    });
}

std::vector<KeptDocument> Archive::documents(const DocumentFilter& filter) const {
    return guarded([&] {
        std::string query =
            "SELECT id, producer, animal, herd, old_type, new_type, old_direction, new_direction, number,"
            " sent_at, outcome, status_code, status_text, status_read_at FROM documents";
        if (!filter.producer.empty()) query += " WHERE producer = ?";
        // sent_at is a text and is compared as one, so the order is that of time as long as the
        // moments are written with the year first and in fixed widths.
        query += " ORDER BY sent_at DESC, id DESC";
        sql::Statement s(*m_impl->db, query);
        if (!filter.producer.empty()) s.bind(1, filter.producer);
        std::vector<KeptDocument> out;
        while (s.step()) {
            // The column numbers follow the order of the names in the SELECT above; a column added
            // in the middle shifts those after it.
            KeptDocument d;
            d.id = s.int64(0);
            d.producer = s.text(1);
            d.animal = s.text(2);
            d.herd = s.text(3);
            d.oldType = s.text(4);
            d.newType = s.text(5);
            d.oldDirection = s.text(6);
            d.newDirection = s.text(7);
            d.number = s.text(8);
            d.sentAt = s.text(9);
            d.outcome = s.text(10);
            d.statusCode = s.text(11);
            d.statusText = s.text(12);
            d.statusReadAt = s.text(13);
            // Filtered here rather than in the query, so that the rule for a final status stands
            // in one place, in documentStatusFinal.
            if (filter.onlyNotFinal && documentStatusFinal(d)) continue;
            out.push_back(std::move(d));
        }
        return out;
    });
}

}  // namespace kv::archive
