/*
 * Keeps a table in memory as one flat array of 64-bit cells, row after row, with texts held apart
 * in a store and named by number. A write starts with append() or edit(), which fill a one-row
 * buffer; convert() fits each value to its field, encode() packs it, and post() puts the buffer
 * among the rows, in key order if a key field is set. Moving the cursor posts a pending record,
 * while cancel() drops it. During a write value() reads the buffer, but cell() and its kin read
 * the posted rows. Observers are told of changes to the rows, not to the buffer.
 */
#include "app/core/MemTable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "framework/core/IniFile.h"
#include "framework/core/Utf8.h"

namespace kv::core {

namespace {

char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Folds ASCII letters only and compares the other bytes as they are, so "tak" equals "TAK" but "Ż"
// does not equal "ż".
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return true;
}

std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

// A cell of a date field holds the bits of its TDateTime, a null one this NaN (a stored date is
// always finite); a cell of any other field holds 0 for null, else 1 << 32 and the 32 bits of
// the number, the flag or the text's number.
constexpr std::uint64_t NullDateBits = 0x7FF8'0000'0000'0DA7ull;
constexpr std::uint64_t Present = 1ull << 32;

bool isDateField(const FieldDef& f) {
    return f.type == FieldType::Date;
}

std::uint64_t nullCell(const FieldDef& f) {
    return isDateField(f) ? NullDateBits : 0;
}

// Compares bits, not numbers: a NaN is unequal even to itself, so a null date could not be
// recognised as a double.
bool cellNull(const FieldDef& f, std::uint64_t c) {
    return c == nullCell(f);
}

std::uint32_t low(std::uint64_t c) {
    return static_cast<std::uint32_t>(c & 0xFFFF'FFFFull);
}

// Needs only operator<, so it serves text views as well as numbers.
int compareNumbers(auto a, auto b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// ---- text store

namespace {

// FNV-1a, quicker on short texts than the library's hash, with a final mix: the table takes
// the low bits, which FNV alone leaves poorly spread for texts that differ in their last digits.
std::size_t hashText(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    // The bytes are taken as unsigned, so those of Polish letters, above 0x7F, are not
    // sign-extended into the high bits of the hash.
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
}

}  // namespace

// Returns the slot that holds the text, or the empty slot where it would go. The mask needs a slot
// count that is a power of two, which intern() keeps by starting at 64 and doubling. The probe
// ends because intern() leaves at least half of the slots empty. A slot holds the text's number
// plus one, so that 0 can mean empty.
std::size_t MemTable::TextStore::slotOf(std::string_view text) const {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = hashText(text) & mask;
    while (m_slots[i] != 0 && get(m_slots[i] - 1) != text) i = (i + 1) & mask;
    return i;
}

// Never adds the text, so a search leaves the store as it was. The wider result type leaves room
// for -1 beside every 32-bit number.
std::int64_t MemTable::TextStore::lookup(std::string_view text) const {
    if (m_slots.empty()) return -1;
    const std::uint32_t s = m_slots[slotOf(text)];
    return s == 0 ? -1 : static_cast<std::int64_t>(s - 1);
}

std::uint32_t MemTable::TextStore::add(std::string_view text) {
    // Offsets are kept in 32 bits, so the store refuses a text that would take the total past what
    // they can hold.
    if (m_bytes.size() + text.size() > std::numeric_limits<std::uint32_t>::max() - 1)
        throw TableError("Tabela: za dużo tekstów");
    m_bytes.append(text);
    m_start.push_back(static_cast<std::uint32_t>(m_bytes.size()));
    m_indexed.push_back(false);
    // m_start has one entry more than there are texts: text number n runs from entry n to entry n
    // + 1. After adding "ML" and "MI" to an empty store it holds 0, 2, 4, and the second call
    // returns 3 - 2 = 1.
    return static_cast<std::uint32_t>(m_start.size() - 2);
}

std::uint32_t MemTable::TextStore::intern(std::string_view text, bool& found) {
    found = true;
    // With 64 slots, 32 texts still fit; the next call finds 33 * 2 = 66 > 64 and doubles the
    // table, even if its text turns out to be there already.
    if (m_slots.empty() || (m_indexedCount + 1) * 2 > m_slots.size()) {
        // Grown at half full, so that a probe ends soon. Only the texts looked up are in it: a
        // text only added may stand again, under another number, as one that was looked up,
        // and that number is the one its field's cells hold.
        std::vector<std::uint32_t> slots(m_slots.empty() ? 64 : m_slots.size() * 2, 0);
        m_slots.swap(slots);
        const std::size_t mask = m_slots.size() - 1;
        const std::size_t count = m_start.size() - 1;
        for (std::uint32_t id = 0; id < count; ++id) {
            if (!m_indexed[id]) continue;
            // No texts are compared here: indexed texts all differ, so the first empty slot will
            // do.
            std::size_t i = hashText(get(id)) & mask;
            while (m_slots[i] != 0) i = (i + 1) & mask;
            m_slots[i] = id + 1;
        }
    }
    // Looked for only after the growth above, since a slot found earlier would belong to the old
    // table.
    const std::size_t slot = slotOf(text);
    if (m_slots[slot] != 0) return m_slots[slot] - 1;
    found = false;
    const std::uint32_t id = add(text);
    m_indexed[id] = true;
    ++m_indexedCount;
    m_slots[slot] = id + 1;
    return id;
}

void MemTable::TextStore::clear() {
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    // The single 0 is the start of the first text to come; add() counts on it when it works out a
    // number.
    m_start.assign(1, 0);
    m_start.shrink_to_fit();
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_indexed.clear();
    m_indexed.shrink_to_fit();
    m_indexedCount = 0;
}

// ---- table

std::uint32_t MemTable::storeText(int f, std::string_view text) {
    TextUse& use = m_textUse[static_cast<std::size_t>(f)];
    // Once set, this holds until clear() or setFields() resets the field's record. Equal texts of
    // such a field may have different numbers, so find() must then compare the texts themselves.
    if (use.unindexed) return m_texts.add(text);
    // Rows written one after another often repeat the field's text of the row before.
    if (use.last != TextUse::None && m_texts.get(use.last) == text) {
        ++use.hits;
        ++use.writes;
        return use.last;
    }
    bool found = false;
    const std::uint32_t id = m_texts.intern(text, found);
    use.last = id;
    // A field whose texts hardly ever repeat (numbers of animals, say) is not looked up any
    // more: its texts are only added, which saves the hashing.
    use.hits += found ? 1 : 0;
    // Decided at most once, as the write count only grows: the field leaves the index if fewer
    // than a quarter of its writes so far repeated a known text.
    if (++use.writes == TextUse::Sample && use.hits * 4 < use.writes) use.unindexed = true;
    return id;
}

MemTable::MemTable(std::string name, std::vector<FieldDef> fields) : m_name(std::move(name)) {
    setFields(std::move(fields));
}

void MemTable::setFields(std::vector<FieldDef> fields) {
    // Cells are laid out by field count and packed by field type, so rows or a buffer made for the
    // old fields would be misread under new ones.
    if (m_rowCount != 0 || m_state != State::Browse)
        throw TableError("Tabela \"" + m_name + "\": pola można zmienić tylko w pustej tabeli");
    m_fields = std::move(fields);
    m_textUse.assign(m_fields.size(), TextUse{});
    // The key is a field index, which means nothing in the new list.
    m_keyField = -1;
}

const FieldDef& MemTable::field(int index) const {
    if (index < 0 || index >= fieldCount())
        throw TableError("Tabela \"" + m_name + "\": brak pola nr " + std::to_string(index));
    return m_fields[static_cast<std::size_t>(index)];
}

int MemTable::fieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (equalsNoCase(m_fields[i].name, name)) return static_cast<int>(i);
    return -1;
}

int MemTable::requireField(std::string_view name) const {
    const int i = fieldIndex(name);
    if (i < 0) throw TableError("Tabela \"" + m_name + "\": brak pola \"" + std::string(name) + "\"");
    return i;
}

void MemTable::setReadOnly(bool readOnly) {
    // A pending record is dropped, not posted. It has to go before the flag is set: post() refuses
    // a read-only table, and every cursor move would then throw.
    if (readOnly && m_state != State::Browse) cancel();
    m_readOnly = readOnly;
}

// Orders two cells of one field for the key. Nulls come first and equal each other. Texts go by
// their bytes, case included, so "Z" comes before "a" and before "Ł".
int MemTable::compareCells(int f, Cell a, Cell b) const {
    const FieldDef& def = m_fields[static_cast<std::size_t>(f)];
    const bool na = cellNull(def, a), nb = cellNull(def, b);
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    switch (def.type) {
        case FieldType::Date:
            return compareNumbers(std::bit_cast<double>(a), std::bit_cast<double>(b));
        case FieldType::Integer:
        case FieldType::SmallInt:
            return compareNumbers(static_cast<std::int32_t>(low(a)), static_cast<std::int32_t>(low(b)));
        case FieldType::Boolean:
            return compareNumbers(low(a), low(b));
        case FieldType::Text:
        case FieldType::Memo:
            // Equal numbers mean equal text, but unequal ones prove nothing, since a text may be
            // stored more than once.
            if (a == b) return 0;
            return compareNumbers(m_texts.get(low(a)), m_texts.get(low(b)));
    }
    return 0;
}

// Sets the field that keeps the rows in order; an empty name ends the ordering and leaves the rows
// where they are. A pending record is posted first, while the old key still matches the order of
// the rows. Later posts rely on the rows being sorted by this key.
void MemTable::setKeyField(std::string_view name) {
    checkBrowse();
    m_keyField = name.empty() ? -1 : requireField(name);
    if (m_keyField < 0 || m_rowCount == 0) return;
    const int key = m_keyField;
    const std::size_t n = m_fields.size();
    std::vector<int> order(static_cast<std::size_t>(m_rowCount));
    for (int r = 0; r < m_rowCount; ++r) order[static_cast<std::size_t>(r)] = r;
    auto less = [&](int a, int b) { return compareCells(key, rowCells(a)[key], rowCells(b)[key]) < 0; };
    // Rows already in order stay untouched: observers hear nothing and the cursor keeps its place.
    if (std::is_sorted(order.begin(), order.end(), less)) return;
    notify([](MemTableObserver& o) { o.aboutToReset(); });
    // Sorts row numbers rather than cells, and stably, so rows with equal keys keep their order,
    // as they do in post().
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<Cell> sorted;
    sorted.reserve(m_cells.size());
    for (int r : order) sorted.insert(sorted.end(), rowCells(r), rowCells(r) + n);
    m_cells.swap(sorted);
    notify([](MemTableObserver& o) { o.reset(); });
    first();
}

void MemTable::addObserver(MemTableObserver* observer) {
    // A null or an observer already listed is ignored, so each is told once and a single removal
    // is enough.
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void MemTable::removeObserver(MemTableObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void MemTable::beginBulk() {
    // Sent before the counter rises, just as endBulk() sends its reset after the counter has
    // dropped, so the pair encloses the bulk work.
    notify([](MemTableObserver& o) { o.aboutToReset(); });
    ++m_bulk;
}

void MemTable::endBulk() {
    // An end without a beginning is ignored, which keeps the counter from going below zero.
    if (m_bulk == 0) return;
    --m_bulk;
    notify([](MemTableObserver& o) { o.reset(); });
}

// Does more than check: a pending record is posted, with its observer calls and the after-post
// callback. Whatever calls this may therefore insert or move rows.
void MemTable::checkBrowse() {
    if (m_state != State::Browse) post();
}

void MemTable::first() {
    checkBrowse();
    m_cursor = m_rowCount == 0 ? -1 : 0;
    m_eof = m_rowCount == 0;
}

void MemTable::last() {
    checkBrowse();
    m_cursor = recordCount() - 1;
    m_eof = true;
}

void MemTable::next() {
    checkBrowse();
    if (m_cursor + 1 < recordCount()) {
        ++m_cursor;
        m_eof = false;
    } else {
        // At the end the cursor stays on the last row and only the flag changes, so a loop from
        // first() until the flag is set visits every row once.
        m_eof = true;
    }
}

void MemTable::prior() {
    checkBrowse();
    m_eof = false;
    if (m_cursor > 0) --m_cursor;
}

bool MemTable::moveTo(int row) {
    // Tested before anything is posted, so a bad row number leaves a pending record and the cursor
    // alone.
    if (row < 0 || row >= recordCount()) return false;
    checkBrowse();
    m_cursor = row;
    m_eof = false;
    return true;
}

bool MemTable::locate(std::string_view fieldName, const FieldValue& value, bool caseInsensitive) {
    const int f = requireField(fieldName);
    // Posted before the search, because posting can shift rows and would make a row number found
    // earlier wrong.
    checkBrowse();
    const int row = find(f, value, 0, caseInsensitive);
    if (row < 0) return false;
    return moveTo(row);
}

bool MemTable::cellMatches(int f, Cell c, const FieldValue& wanted, bool caseInsensitive) const {
    const FieldDef& def = m_fields[static_cast<std::size_t>(f)];
    // A null matches only a null; an empty text or a 0 is a value and does not match one.
    if (cellNull(def, c)) return kv::core::isNull(wanted);
    if (kv::core::isNull(wanted)) return false;
    switch (def.type) {
        case FieldType::Date:
            return std::bit_cast<double>(c) == std::get<TDateTime>(wanted);
        case FieldType::Integer:
        case FieldType::SmallInt:
            return static_cast<std::int32_t>(low(c)) == std::get<int>(wanted);
        case FieldType::Boolean:
            return (low(c) != 0) == std::get<bool>(wanted);
        case FieldType::Text:
        case FieldType::Memo: {
            const std::string_view t = m_texts.get(low(c));
            const std::string& w = std::get<std::string>(wanted);
            return caseInsensitive ? equalsNoCase(t, w) : t == w;
        }
    }
    return false;
}

// Returns the first matching row at or after the given one, or -1. The wanted value is converted
// by the same rules as a stored one, so "12" finds 12 in a number field, and a blank text becomes
// null there and finds empty cells. Only posted rows are searched.
int MemTable::find(int field, const FieldValue& value, int from, bool caseInsensitive) const {
    const FieldDef& def = this->field(field);
    // Storing cuts a text to its field's size; a longer wanted text must not match its cut form.
    if (def.type == FieldType::Text && def.size >= 0 && !kv::core::isNull(value) &&
        utf8Length(toText(value)) > static_cast<std::size_t>(def.size))
        return -1;
    FieldValue wanted;
    try {
        wanted = convert(field, value);
    } catch (const ConversionError&) {
        return -1;  // a value the field cannot hold matches no row
    }
    const std::size_t n = m_fields.size();
    const std::size_t fi = static_cast<std::size_t>(field);
    const bool text = def.type == FieldType::Text || def.type == FieldType::Memo;
    // The shortcut needs each text of the field to have one number, which fails once the field is
    // unindexed. A search that ignores case could match several numbers, and a null has none.
    if (text && !caseInsensitive && !kv::core::isNull(wanted) && !m_textUse[fi].unindexed) {
        // A text is stored once: the rows that hold it hold its number.
        const std::int64_t id = m_texts.lookup(std::get<std::string>(wanted));
        if (id < 0) return -1;
        const Cell c = Present | static_cast<std::uint32_t>(id);
        for (int r = std::max(from, 0); r < m_rowCount; ++r)
            if (m_cells[static_cast<std::size_t>(r) * n + fi] == c) return r;
        return -1;
    }
    for (int r = std::max(from, 0); r < m_rowCount; ++r)
        if (cellMatches(field, m_cells[static_cast<std::size_t>(r) * n + fi], wanted, caseInsensitive))
            return r;
    return -1;
}

void MemTable::requireWritable() const {
    if (m_readOnly) throw TableReadOnlyError(m_name);
}

void MemTable::append() {
    requireWritable();
    checkBrowse();
    m_buffer.resize(m_fields.size());
    // Each field gets its own kind of null: a plain 0 in a date field would read as a date.
    for (std::size_t f = 0; f < m_fields.size(); ++f) m_buffer[f] = nullCell(m_fields[f]);
    m_state = State::Insert;
}

void MemTable::edit() {
    requireWritable();
    // A second call keeps the values already set in the buffer. A pending insert is instead posted
    // below, and the new record then edited.
    if (m_state == State::Edit) return;
    checkBrowse();
    if (m_cursor < 0) throw TableError("Tabela \"" + m_name + "\": brak bieżącego rekordu");
    m_buffer.assign(rowCells(m_cursor), rowCells(m_cursor) + m_fields.size());
    m_state = State::Edit;
}

// A binary search that needs the rows sorted by the key. Equal keys are passed over, so a new
// record goes behind them: with keys 1, 3, 3, 5, a new 3 gets position 3.
int MemTable::keyPosition(Cell key) const {
    const int k = m_keyField;
    int lo = 0, hi = m_rowCount;  // the first row whose key is greater
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (compareCells(k, key, rowCells(mid)[k]) < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Writes the buffer to the rows and returns to Browse; without a pending record it does nothing. A
// new record goes to the end or to its key's place. An edited one stays where it is unless its key
// changed.
void MemTable::post() {
    if (m_state == State::Browse) return;
    requireWritable();
    const std::size_t n = m_fields.size();
    if (m_state == State::Insert) {
        int pos = recordCount();
        // Only a key smaller than the last row's needs the search, so records that arrive in key
        // order are simply added at the end.
        if (m_keyField >= 0 && m_rowCount > 0 &&
            compareCells(m_keyField, m_buffer[static_cast<std::size_t>(m_keyField)],
                         rowCells(m_rowCount - 1)[m_keyField]) < 0)
            pos = keyPosition(m_buffer[static_cast<std::size_t>(m_keyField)]);
        notify([pos](MemTableObserver& o) { o.aboutToInsert(pos); });
        m_cells.insert(m_cells.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(pos) * n),
                       m_buffer.begin(), m_buffer.end());
        ++m_rowCount;
        m_cursor = pos;
        m_state = State::Browse;
        notify([pos](MemTableObserver& o) { o.inserted(pos); });
    } else {
        const int from = m_cursor;
        const bool keyChanged =
            m_keyField >= 0 && compareCells(m_keyField, rowCells(from)[m_keyField],
                                            m_buffer[static_cast<std::size_t>(m_keyField)]) != 0;
        if (!keyChanged) {
            std::copy(m_buffer.begin(), m_buffer.end(), rowCells(from));
        } else {
            // The search runs while the record still stands under its old key, so the rows are
            // still sorted.
            const int pos = keyPosition(m_buffer[static_cast<std::size_t>(m_keyField)]);
            // With keys 1, 3, 5, 7 and row 0 changed to 6, the search gives 3. Once row 0 is out,
            // the rest has moved down by one, so the record goes to 2: 3, 5, 6, 7.
            const int to = pos > from ? pos - 1 : pos;  // the index once the record left its place
            if (to != from) notify([from, to](MemTableObserver& o) { o.aboutToMove(from, to); });
            // Works out the iterator afresh at each use, since the erase invalidates earlier ones.
            const auto at = [&](int r) {
                return m_cells.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(r) * n);
            };
            m_cells.erase(at(from), at(from + 1));
            m_cells.insert(at(to), m_buffer.begin(), m_buffer.end());
            m_cursor = to;
            if (to != from) notify([from, to](MemTableObserver& o) { o.moved(from, to); });
        }
        m_state = State::Browse;
        const int at = m_cursor;
        notify([at](MemTableObserver& o) { o.changed(at); });
    }
    m_eof = false;
    // Runs last, when the table is back in Browse, so a callback that moves the cursor does not
    // post the same record again.
    if (m_afterPost) m_afterPost(*this);
}

void MemTable::cancel() {
    // The buffer may keep its old content, because value() reads it only outside Browse and
    // append() and edit() fill it anew. Texts already stored for it stay in the store until
    // clear().
    m_state = State::Browse;
}

// Drops pending changes, then removes the row under the cursor. The texts of the row stay in the
// store, since other cells may hold the same numbers.
void MemTable::deleteRecord() {
    requireWritable();
    if (m_state != State::Browse) cancel();
    if (m_cursor < 0) throw TableError("Tabela \"" + m_name + "\": brak bieżącego rekordu");
    const int row = m_cursor;
    notify([row](MemTableObserver& o) { o.aboutToRemove(row); });
    const std::size_t n = m_fields.size();
    m_cells.erase(m_cells.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * n),
                  m_cells.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row + 1) * n));
    --m_rowCount;
    // The cursor stays on the row that moved up, or goes to the new last row; an empty table gives
    // -1.
    m_cursor = std::min(row, recordCount() - 1);
    m_eof = m_rowCount == 0;
    notify([row](MemTableObserver& o) { o.removed(row); });
}

void MemTable::clear() {
    requireWritable();
    cancel();
    notify([](MemTableObserver& o) { o.aboutToReset(); });
    m_cells.clear();
    m_cells.shrink_to_fit();
    m_rowCount = 0;
    m_texts.clear();
    // Must go together with the texts: the remembered last number of each field would point at a
    // text that no longer exists.
    m_textUse.assign(m_fields.size(), TextUse{});
    m_cursor = -1;
    m_eof = true;
    notify([](MemTableObserver& o) { o.reset(); });
}

// Expects a value that convert() has already fitted to the field; std::get throws on any other
// type.
MemTable::Cell MemTable::encode(int f, const FieldValue& value) {
    const FieldDef& def = m_fields[static_cast<std::size_t>(f)];
    if (kv::core::isNull(value)) return nullCell(def);
    switch (def.type) {
        case FieldType::Date:
            return std::bit_cast<Cell>(std::get<TDateTime>(value));
        case FieldType::Integer:
        case FieldType::SmallInt:
            // The cast to 32 bits keeps a negative number out of the upper half: -1 becomes
            // 0x1FFFFFFFF, and 0 becomes 0x100000000, which differs from null.
            return Present | static_cast<std::uint32_t>(std::get<int>(value));
        case FieldType::Boolean:
            return Present | (std::get<bool>(value) ? 1u : 0u);
        case FieldType::Text:
        case FieldType::Memo:
            return Present | storeText(f, std::get<std::string>(value));
    }
    return nullCell(def);
}

FieldValue MemTable::decode(int f, Cell c) const {
    const FieldDef& def = m_fields[static_cast<std::size_t>(f)];
    if (cellNull(def, c)) return FieldValue{};
    switch (def.type) {
        case FieldType::Date:
            return std::bit_cast<double>(c);
        case FieldType::Integer:
        case FieldType::SmallInt:
            return static_cast<int>(static_cast<std::int32_t>(low(c)));
        case FieldType::Boolean:
            return low(c) != 0;
        case FieldType::Text:
        case FieldType::Memo:
            return std::string(m_texts.get(low(c)));
    }
    return FieldValue{};
}

FieldValue MemTable::value(int f) const {
    // Called only for its range check, which throws on a bad index.
    field(f);
    if (m_state != State::Browse) return decode(f, m_buffer[static_cast<std::size_t>(f)]);
    if (m_cursor < 0) return FieldValue{};
    return decode(f, rowCells(m_cursor)[f]);
}

int MemTable::asInteger(int f) const {
    // value() returns a temporary; binding it to a const reference keeps it alive to the end of
    // the method, so the pointers below stay valid.
    const FieldValue& v = value(f);
    if (const int* i = std::get_if<int>(&v)) return *i;
    if (const bool* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (const auto* s = std::get_if<std::string>(&v)) {
        int out = 0;
        return parseWholeNumber(*s, out) ? out : 0;
    }
    if (const auto* d = std::get_if<TDateTime>(&v)) return static_cast<int>(*d);
    return 0;
}

// Only a flag or a number can give true here; null, text and dates read as false.
bool MemTable::asBoolean(int f) const {
    const FieldValue& v = value(f);
    if (const bool* b = std::get_if<bool>(&v)) return *b;
    if (const int* i = std::get_if<int>(&v)) return *i != 0;
    return false;
}

TDateTime MemTable::asDate(int f) const {
    const FieldValue& v = value(f);
    if (const auto* d = std::get_if<TDateTime>(&v)) return *d;
    return NoDate;
}

std::string MemTable::asString(int f) const {
    return toText(value(f));
}

// A flag becomes "1" or "0", which convert() reads back as the same flag; null becomes an empty
// text.
std::string MemTable::toText(const FieldValue& value) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return {};
            else if constexpr (std::is_same_v<T, int>)
                return std::to_string(x);
            else if constexpr (std::is_same_v<T, bool>)
                return x ? "1" : "0";
            else if constexpr (std::is_same_v<T, TDateTime>)
                return formatDate(x);
            else
                return x;
        },
        value);
}

// Fits a value to the field's type or throws ConversionError. Null passes for every type. A blank
// text becomes null in number, flag and date fields but stays an empty text in text fields.
// Nothing is stored here, so find() can use it as well.
FieldValue MemTable::convert(int f, FieldValue value) const {
    const FieldDef& def = field(f);
    if (kv::core::isNull(value)) return value;
    auto refuse = [&]() -> FieldValue { throw ConversionError(m_name + "." + def.name, toText(value)); };
    switch (def.type) {
        case FieldType::Text:
        case FieldType::Memo: {
            std::string s = std::holds_alternative<std::string>(value)
                                ? std::get<std::string>(std::move(value))
                                : toText(value);
            // The size counts characters, not bytes. The cheap byte test comes first, so most
            // short texts need no counting.
            if (def.type == FieldType::Text && def.size >= 0 &&
                s.size() > static_cast<std::size_t>(def.size) &&
                utf8Length(s) > static_cast<std::size_t>(def.size))
                s = utf8Left(s, static_cast<std::size_t>(def.size));
            return s;
        }
        case FieldType::Integer:
        case FieldType::SmallInt: {
            long long n = 0;
            if (const int* i = std::get_if<int>(&value)) {
                n = *i;
            } else if (const bool* b = std::get_if<bool>(&value)) {
                n = *b ? 1 : 0;
            } else if (const auto* d = std::get_if<TDateTime>(&value)) {
                // A date passes as its day number only if it has no time of day: 45000.0 gives
                // 45000, while 45000.5 is refused.
                if (!std::isfinite(*d) || std::floor(*d) != *d || std::fabs(*d) > 2147483647.0)
                    return refuse();
                n = static_cast<long long>(*d);
            } else {
                const std::string t = trimmed(std::get<std::string>(value));
                if (t.empty()) return FieldValue{};
                int out = 0;
                if (!parseWholeNumber(t, out)) return refuse();
                n = out;
            }
            // A value outside -32768 to 32767 is refused rather than wrapped, so 40000 never turns
            // negative.
            if (def.type == FieldType::SmallInt && (n < std::numeric_limits<std::int16_t>::min() ||
                                                    n > std::numeric_limits<std::int16_t>::max()))
                return refuse();
            return static_cast<int>(n);
        }
        case FieldType::Boolean: {
            if (const bool* b = std::get_if<bool>(&value)) return *b;
            if (const int* i = std::get_if<int>(&value)) return *i != 0;
            if (const auto* s = std::get_if<std::string>(&value)) {
                const std::string t = trimmed(*s);
                if (t.empty()) return FieldValue{};
                // Text must be one of these words or digits: the number 2 counts as true, but the
                // text "2" is refused.
                if (t == "1" || equalsNoCase(t, "true") || equalsNoCase(t, "tak")) return true;
                if (t == "0" || equalsNoCase(t, "false") || equalsNoCase(t, "nie")) return false;
            }
            return refuse();
        }
        case FieldType::Date: {
            if (const auto* d = std::get_if<TDateTime>(&value)) {
                // Refusing NaN and infinity keeps the null pattern unique, so a stored date cannot
                // be taken for an empty cell.
                if (!std::isfinite(*d)) return refuse();
                return isNoDate(*d) ? FieldValue{} : FieldValue{*d};
            }
            if (const int* i = std::get_if<int>(&value)) return static_cast<TDateTime>(*i);
            if (const auto* s = std::get_if<std::string>(&value)) {
                const std::string t = trimmed(*s);
                if (t.empty()) return FieldValue{};
                if (auto d = parseIsoDate(t)) return *d;
            }
            return refuse();
        }
    }
    return refuse();
}

void MemTable::setValue(int f, FieldValue value) {
    field(f);
    if (m_state == State::Browse)
        throw TableError("Tabela \"" + m_name + "\": zapis poza trybem dopisywania lub edycji");
    // The conversion comes first, so a refused value throws before the buffer or the text store is
    // touched.
    m_buffer[static_cast<std::size_t>(f)] = encode(f, convert(f, std::move(value)));
}

// Does for text fields what setValue() does, but without building a FieldValue. An empty text is
// stored as a text, not as null.
void MemTable::setText(int f, std::string_view text) {
    const FieldDef& def = field(f);
    if (def.type != FieldType::Text && def.type != FieldType::Memo) return setValue(f, std::string(text));
    if (m_state == State::Browse)
        throw TableError("Tabela \"" + m_name + "\": zapis poza trybem dopisywania lub edycji");
    // A text of no more bytes than the size has no more characters either.
    if (def.type == FieldType::Text && def.size >= 0 && text.size() > static_cast<std::size_t>(def.size) &&
        utf8Length(text) > static_cast<std::size_t>(def.size)) {
        m_buffer[static_cast<std::size_t>(f)] =
            Present | storeText(f, utf8Left(text, static_cast<std::size_t>(def.size)));
        return;
    }
    m_buffer[static_cast<std::size_t>(f)] = Present | storeText(f, text);
}

void MemTable::updateCell(int r, int f, FieldValue value) {
    // These checks precede the move, so a refused call neither posts a pending record nor shifts
    // the cursor. On success the cursor stays with the record, which a changed key may have moved
    // away from r.
    requireWritable();
    field(f);
    if (!moveTo(r)) throw TableError("Tabela \"" + m_name + "\": brak rekordu nr " + std::to_string(r));
    RecordWrite write(*this, RecordWrite::Mode::Edit);
    setValue(f, std::move(value));
    write.post();
}

// Reads a posted row without moving the cursor; changes waiting in the buffer do not show here.
FieldValue MemTable::cell(int r, int f) const {
    if (r < 0 || r >= recordCount())
        throw TableError("Tabela \"" + m_name + "\": brak rekordu nr " + std::to_string(r));
    if (f < 0 || f >= fieldCount()) throw std::out_of_range("MemTable::cell");
    return decode(f, rowCells(r)[f]);
}

// Returns a view into the text store without copying. Storing another text may move the bytes, so
// the view must not be kept across writes. Null, an empty text and a field of another type all
// give an empty view; cellIsNull() tells null apart.
std::string_view MemTable::cellText(int r, int f) const {
    if (r < 0 || r >= recordCount())
        throw TableError("Tabela \"" + m_name + "\": brak rekordu nr " + std::to_string(r));
    const FieldDef& def = field(f);
    const Cell c = rowCells(r)[f];
    if (cellNull(def, c) || (def.type != FieldType::Text && def.type != FieldType::Memo)) return {};
    return m_texts.get(low(c));
}

bool MemTable::cellIsNull(int r, int f) const {
    if (r < 0 || r >= recordCount())
        throw TableError("Tabela \"" + m_name + "\": brak rekordu nr " + std::to_string(r));
    return cellNull(field(f), rowCells(r)[f]);
}

std::vector<FieldValue> MemTable::row(int r) const {
    if (r < 0 || r >= recordCount())
        throw TableError("Tabela \"" + m_name + "\": brak rekordu nr " + std::to_string(r));
    std::vector<FieldValue> out;
    out.reserve(m_fields.size());
    for (int f = 0; f < fieldCount(); ++f) out.push_back(decode(f, rowCells(r)[f]));
    return out;
}

}  // namespace kv::core
