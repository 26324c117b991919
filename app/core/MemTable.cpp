#include "app/core/MemTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/core/IniFile.h"

namespace kv {

namespace {

char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return true;
}

const FieldValue& nullValue() {
    static const FieldValue v;
    return v;
}

std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

// Order of key values: null first, then by value; values of different kinds by their text.
int compareValues(const FieldValue& a, const FieldValue& b) {
    if (isNull(a) || isNull(b)) return isNull(a) == isNull(b) ? 0 : (isNull(a) ? -1 : 1);
    if (a.index() != b.index()) {
        const std::string ta = MemTable::toText(a), tb = MemTable::toText(b);
        return ta < tb ? -1 : (tb < ta ? 1 : 0);
    }
    return std::visit(
        [&b](const auto& x) -> int {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return 0;
            } else {
                const auto& y = std::get<T>(b);
                return x < y ? -1 : (y < x ? 1 : 0);
            }
        },
        a);
}

bool valuesEqual(const FieldValue& a, const FieldValue& b, bool caseInsensitive) {
    if (caseInsensitive && std::holds_alternative<std::string>(a) && std::holds_alternative<std::string>(b))
        return equalsNoCase(std::get<std::string>(a), std::get<std::string>(b));
    return a == b;
}

}  // namespace

MemTable::MemTable(std::string name, std::vector<FieldDef> fields) : m_name(std::move(name)) {
    setFields(std::move(fields));
}

void MemTable::setFields(std::vector<FieldDef> fields) {
    if (!m_rows.empty() || m_state != State::Browse)
        throw TableError("Tabela \"" + m_name + "\": pola można zmienić tylko w pustej tabeli");
    m_fields = std::move(fields);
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
    if (readOnly && m_state != State::Browse) cancel();
    m_readOnly = readOnly;
}

void MemTable::setKeyField(std::string_view name) {
    checkBrowse();
    m_keyField = name.empty() ? -1 : requireField(name);
    if (m_keyField < 0 || m_rows.empty()) return;
    const int key = m_keyField;
    const bool sorted = std::is_sorted(m_rows.begin(), m_rows.end(), [key](const Row& a, const Row& b) {
        return compareValues(a[key], b[key]) < 0;
    });
    if (sorted) return;
    notify([](MemTableObserver& o) { o.aboutToReset(); });
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [key](const Row& a, const Row& b) { return compareValues(a[key], b[key]) < 0; });
    notify([](MemTableObserver& o) { o.reset(); });
    first();
}

void MemTable::addObserver(MemTableObserver* observer) {
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void MemTable::removeObserver(MemTableObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void MemTable::beginBulk() {
    notify([](MemTableObserver& o) { o.aboutToReset(); });
    ++m_bulk;
}

void MemTable::endBulk() {
    if (m_bulk == 0) return;
    --m_bulk;
    notify([](MemTableObserver& o) { o.reset(); });
}

void MemTable::checkBrowse() {
    if (m_state != State::Browse) post();
}

void MemTable::first() {
    checkBrowse();
    m_cursor = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
}

void MemTable::last() {
    checkBrowse();
    m_cursor = recordCount() - 1;
    m_bof = m_rows.empty();
    m_eof = true;
}

void MemTable::next() {
    checkBrowse();
    m_bof = false;
    if (m_cursor + 1 < recordCount()) {
        ++m_cursor;
        m_eof = false;
    } else {
        m_eof = true;
    }
}

void MemTable::prior() {
    checkBrowse();
    m_eof = false;
    if (m_cursor > 0) {
        --m_cursor;
        m_bof = false;
    } else {
        m_bof = true;
    }
}

bool MemTable::moveTo(int row) {
    if (row < 0 || row >= recordCount()) return false;
    checkBrowse();
    m_cursor = row;
    m_bof = m_eof = false;
    return true;
}

bool MemTable::locate(std::string_view fieldName, const FieldValue& value, bool caseInsensitive) {
    const int f = requireField(fieldName);
    checkBrowse();
    const int row = find(f, value, 0, caseInsensitive);
    if (row < 0) return false;
    return moveTo(row);
}

int MemTable::find(int field, const FieldValue& value, int from, bool caseInsensitive) const {
    const FieldDef& def = this->field(field);
    // Storing cuts a text to its field's size; a longer wanted text must not match its cut form.
    if (def.type == FieldType::Text && def.size >= 0 && !kv::isNull(value) &&
        utf8Length(toText(value)) > static_cast<std::size_t>(def.size))
        return -1;
    FieldValue wanted;
    try {
        wanted = convert(field, value);
    } catch (const ConversionError&) {
        return -1;  // a value the field cannot hold matches no row
    }
    for (int r = std::max(from, 0); r < recordCount(); ++r)
        if (valuesEqual(m_rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(field)], wanted,
                        caseInsensitive))
            return r;
    return -1;
}

void MemTable::requireWritable() const {
    if (m_readOnly) throw TableReadOnlyError(m_name);
}

void MemTable::append() {
    requireWritable();
    checkBrowse();
    m_buffer.assign(m_fields.size(), FieldValue{});
    m_state = State::Insert;
}

void MemTable::edit() {
    requireWritable();
    if (m_state == State::Edit) return;
    checkBrowse();
    if (m_cursor < 0) throw TableError("Tabela \"" + m_name + "\": brak bieżącego rekordu");
    m_buffer = m_rows[static_cast<std::size_t>(m_cursor)];
    m_state = State::Edit;
}

int MemTable::keyPosition(const FieldValue& key) const {
    const int k = m_keyField;
    auto it = std::upper_bound(m_rows.begin(), m_rows.end(), key, [k](const FieldValue& v, const Row& r) {
        return compareValues(v, r[static_cast<std::size_t>(k)]) < 0;
    });
    return static_cast<int>(it - m_rows.begin());
}

void MemTable::post() {
    if (m_state == State::Browse) return;
    requireWritable();
    if (m_state == State::Insert) {
        int pos = recordCount();
        if (m_keyField >= 0 && !m_rows.empty() &&
            compareValues(m_buffer[static_cast<std::size_t>(m_keyField)],
                          m_rows.back()[static_cast<std::size_t>(m_keyField)]) < 0)
            pos = keyPosition(m_buffer[static_cast<std::size_t>(m_keyField)]);
        notify([pos](MemTableObserver& o) { o.aboutToInsert(pos); });
        m_rows.insert(m_rows.begin() + pos, std::move(m_buffer));
        m_cursor = pos;
        m_state = State::Browse;
        m_buffer.clear();
        notify([pos](MemTableObserver& o) { o.inserted(pos); });
    } else {
        const int from = m_cursor;
        auto& stored = m_rows[static_cast<std::size_t>(from)];
        const bool keyChanged =
            m_keyField >= 0 && compareValues(stored[static_cast<std::size_t>(m_keyField)],
                                             m_buffer[static_cast<std::size_t>(m_keyField)]) != 0;
        if (!keyChanged) {
            stored = std::move(m_buffer);
        } else {
            const int pos = keyPosition(m_buffer[static_cast<std::size_t>(m_keyField)]);
            const int to = pos > from ? pos - 1 : pos;  // the index once the record left its place
            if (to != from) notify([from, to](MemTableObserver& o) { o.aboutToMove(from, to); });
            m_rows.erase(m_rows.begin() + from);
            m_rows.insert(m_rows.begin() + to, std::move(m_buffer));
            m_cursor = to;
            if (to != from) notify([from, to](MemTableObserver& o) { o.moved(from, to); });
        }
        m_state = State::Browse;
        m_buffer.clear();
        const int at = m_cursor;
        notify([at](MemTableObserver& o) { o.changed(at); });
    }
    m_bof = m_eof = false;
    if (m_afterPost) m_afterPost(*this);
}

void MemTable::cancel() {
    m_state = State::Browse;
    m_buffer.clear();
}

void MemTable::deleteRecord() {
    requireWritable();
    if (m_state != State::Browse) cancel();
    if (m_cursor < 0) throw TableError("Tabela \"" + m_name + "\": brak bieżącego rekordu");
    const int row = m_cursor;
    notify([row](MemTableObserver& o) { o.aboutToRemove(row); });
    m_rows.erase(m_rows.begin() + row);
    m_cursor = std::min(row, recordCount() - 1);
    m_eof = m_bof = m_rows.empty();
    notify([row](MemTableObserver& o) { o.removed(row); });
}

void MemTable::clear() {
    requireWritable();
    cancel();
    notify([](MemTableObserver& o) { o.aboutToReset(); });
    m_rows.clear();
    m_cursor = -1;
    m_eof = m_bof = true;
    notify([](MemTableObserver& o) { o.reset(); });
}

const FieldValue& MemTable::value(int f) const {
    field(f);
    if (m_state != State::Browse) return m_buffer[static_cast<std::size_t>(f)];
    if (m_cursor < 0) return nullValue();
    return m_rows[static_cast<std::size_t>(m_cursor)][static_cast<std::size_t>(f)];
}

int MemTable::asInteger(int f) const {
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

FieldValue MemTable::convert(int f, FieldValue value) const {
    const FieldDef& def = field(f);
    if (kv::isNull(value)) return value;
    auto refuse = [&]() -> FieldValue { throw ConversionError(m_name + "." + def.name, toText(value)); };
    switch (def.type) {
        case FieldType::Text:
        case FieldType::Memo: {
            std::string s = std::holds_alternative<std::string>(value)
                                ? std::get<std::string>(std::move(value))
                                : toText(value);
            if (def.type == FieldType::Text && def.size >= 0 &&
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
                if (t == "1" || equalsNoCase(t, "true") || equalsNoCase(t, "tak")) return true;
                if (t == "0" || equalsNoCase(t, "false") || equalsNoCase(t, "nie")) return false;
            }
            return refuse();
        }
        case FieldType::Date: {
            if (const auto* d = std::get_if<TDateTime>(&value)) {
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
    m_buffer[static_cast<std::size_t>(f)] = convert(f, std::move(value));
}

void MemTable::updateCell(int r, int f, FieldValue value) {
    requireWritable();
    field(f);
    if (!moveTo(r)) throw TableError("Tabela \"" + m_name + "\": brak rekordu nr " + std::to_string(r));
    edit();
    try {
        setValue(f, std::move(value));
    } catch (...) {
        cancel();
        throw;
    }
    post();
}

const FieldValue& MemTable::cell(int r, int f) const {
    return row(r).at(static_cast<std::size_t>(f));
}

const std::vector<FieldValue>& MemTable::row(int r) const {
    if (r < 0 || r >= recordCount())
        throw TableError("Tabela \"" + m_name + "\": brak rekordu nr " + std::to_string(r));
    return m_rows[static_cast<std::size_t>(r)];
}

}  // namespace kv
