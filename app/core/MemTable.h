#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/core/DateTime.h"
#include "framework/core/Errors.h"
// Text field sizes count characters (utf8Length), not bytes.
#include "framework/core/Utf8.h"

namespace kv::core {

enum class FieldType {
    Text,      // at most `size` characters (UTF-8 code points); longer values are cut
    Integer,   // 32-bit
    SmallInt,  // 16-bit range; values outside it are refused
    Boolean,
    Date,  // TDateTime day number
    Memo,  // long text without a size limit
};

enum class FieldAlign { Default, Left, Center, Right };

struct FieldDef {
    std::string name;
    FieldType type = FieldType::Text;
    int size = 0;  // characters, for Text only
    FieldAlign align = FieldAlign::Default;
};

// One stored value. monostate is the empty (null) value, which is distinct from 0, false and "".
// Integer and SmallInt fields hold int, Boolean bool, Date TDateTime, Text and Memo std::string.
using FieldValue = std::variant<std::monostate, int, bool, TDateTime, std::string>;

inline bool isNull(const FieldValue& v) {
    return std::holds_alternative<std::monostate>(v);
}

// A write to a table whose read-only flag is set.
class TableReadOnlyError : public KvError {
  public:
    explicit TableReadOnlyError(const std::string& table)
        : KvError("Tabela \"" + table + "\" jest tylko do odczytu"), m_table(table) {}
    const std::string& table() const { return m_table; }

  private:
    std::string m_table;
};

// A misuse of a table: an unknown field name, a write outside append/edit, no current record.
class TableError : public KvError {
  public:
    using KvError::KvError;
};

// Notified of every change, so that a grid model can follow the table. The "about" calls come
// before the rows change, the others after. While a bulk update runs (beginBulk/endBulk) only
// aboutToReset and reset are sent.
class MemTableObserver {
  public:
    virtual ~MemTableObserver() = default;
    virtual void aboutToInsert(int /*row*/) {}
    virtual void inserted(int /*row*/) {}
    virtual void aboutToRemove(int /*row*/) {}
    virtual void removed(int /*row*/) {}
    // A posted edit moved a record to keep the key order; `to` is its index after the move.
    virtual void aboutToMove(int /*from*/, int /*to*/) {}
    virtual void moved(int /*from*/, int /*to*/) {}
    virtual void changed(int /*row*/) {}
    virtual void aboutToReset() {}
    virtual void reset() {}
};

// An in-memory table with typed fields, a current record and an edit buffer, in the manner of
// a data-set component: append()/edit() open the buffer on the current record, setters fill
// it, post() stores it and cancel() drops it. Rows are kept in insertion order unless a key
// field is set, in which case they are kept in ascending key order (null first, equal keys in
// insertion order). Reads never throw for a null value: asInteger gives 0, asDate NoDate.
//
// Storage: each cell takes eight bytes (numbers, flags and dates in place, a text as the number
// of its entry in the table's text store), and a text is stored once however many cells hold
// it (a field whose texts hardly repeat, like the animals' numbers, keeps them without looking
// each up). The reads (value, cell) build the value they return.
class MemTable {
  public:
    enum class State { Browse, Insert, Edit };

    explicit MemTable(std::string name, std::vector<FieldDef> fields = {});
    MemTable(const MemTable&) = delete;
    MemTable& operator=(const MemTable&) = delete;

    const std::string& name() const { return m_name; }

    // ---- fields
    // Replaces the field list; only allowed while the table holds no rows.
    void setFields(std::vector<FieldDef> fields);
    const std::vector<FieldDef>& fields() const { return m_fields; }
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    const FieldDef& field(int index) const;
    // Case-blind (ASCII) lookup; -1 when there is no such field.
    int fieldIndex(std::string_view name) const;
    bool hasField(std::string_view name) const { return fieldIndex(name) >= 0; }
    // Like fieldIndex but throws TableError for an unknown name.
    int requireField(std::string_view name) const;

    // ---- flags
    bool readOnly() const { return m_readOnly; }
    // Setting it while a record is being appended or edited cancels that record.
    void setReadOnly(bool readOnly);

    // Rows are kept sorted by this field from now on (re-sorted at once); an empty name stops it.
    void setKeyField(std::string_view name);
    int keyField() const { return m_keyField; }

    // Called after every successful post, with the table positioned on the posted record.
    void setAfterPost(std::function<void(MemTable&)> callback) { m_afterPost = std::move(callback); }

    void addObserver(MemTableObserver* observer);
    void removeObserver(MemTableObserver* observer);
    // Many changes at once: observers get aboutToReset now and reset at the matching endBulk.
    void beginBulk();
    void endBulk();

    // ---- navigation
    int recordCount() const { return m_rowCount; }
    bool isEmpty() const { return m_rowCount == 0; }
    State state() const { return m_state; }
    // Index of the current record; -1 when the table is empty. During an append it is the
    // record the cursor was on before.
    int recNo() const { return m_cursor; }
    // True after next() ran past the last record or on an empty table.
    bool eof() const { return m_eof; }
    // Moving first posts a pending append or edit, as a data-set component does.
    void first();
    void last();
    void next();
    void prior();
    // False (and no move) when the index is out of range.
    bool moveTo(int row);
    // Moves to the first record whose field equals the value; false (and no move) when none.
    // Text compares exactly, or without regard to ASCII letter case when asked.
    bool locate(std::string_view fieldName, const FieldValue& value, bool caseInsensitive = false);
    // The same without moving: the index of the first match at or after `from`, or -1.
    int find(int field, const FieldValue& value, int from = 0, bool caseInsensitive = false) const;

    // ---- editing (all throw TableReadOnlyError on a read-only table)
    // Opens an empty buffer for a new record; post() stores it (at the end, or at its key place).
    void append();
    // Opens the current record for change; throws TableError when the table is empty.
    void edit();
    // Stores the buffer and runs the after-post callback; does nothing in Browse state.
    void post();
    // Drops the buffer; the cursor returns to where it was.
    void cancel();
    // Deletes the current record; the cursor stays on the record that followed (or the new last).
    void deleteRecord();
    // Deletes every row.
    void clear();

    // ---- values of the current record (the buffer while appending or editing)
    FieldValue value(int field) const;
    FieldValue value(std::string_view fieldName) const { return value(requireField(fieldName)); }
    bool isNull(int field) const { return kv::core::isNull(value(field)); }
    bool isNull(std::string_view fieldName) const { return kv::core::isNull(value(fieldName)); }
    int asInteger(int field) const;  // null gives 0
    int asInteger(std::string_view fieldName) const { return asInteger(requireField(fieldName)); }
    bool asBoolean(int field) const;  // null gives false
    bool asBoolean(std::string_view fieldName) const { return asBoolean(requireField(fieldName)); }
    TDateTime asDate(int field) const;  // null gives NoDate
    TDateTime asDate(std::string_view fieldName) const { return asDate(requireField(fieldName)); }
    std::string asString(int field) const;  // see toText
    std::string asString(std::string_view fieldName) const { return asString(requireField(fieldName)); }

    // Writes into the buffer; throws TableError outside append/edit. The value is converted to
    // the field's type (text of digits to a number, a number to text, ...), a text is cut to
    // the field's size, NoDate is stored as null; an impossible conversion throws
    // ConversionError and leaves the field unchanged.
    void setValue(int field, FieldValue value);
    void setValue(std::string_view fieldName, FieldValue value) {
        setValue(requireField(fieldName), std::move(value));
    }
    // The same for a text, without building a FieldValue for it.
    void setText(int field, std::string_view text);
    void setNull(std::string_view fieldName) { setValue(fieldName, FieldValue{}); }
    void setString(std::string_view fieldName, std::string_view text) {
        setValue(fieldName, std::string(text));
    }
    void setInteger(std::string_view fieldName, int v) { setValue(fieldName, v); }
    void setBoolean(std::string_view fieldName, bool v) { setValue(fieldName, v); }
    void setDate(std::string_view fieldName, TDateTime v) { setValue(fieldName, v); }

    // Moves to the row, edits one field and posts (after-post runs); for a grid's cell edit.
    void updateCell(int row, int field, FieldValue value);

    // ---- direct reads of stored rows, for exports, reports and grids (no cursor movement)
    FieldValue cell(int row, int field) const;
    // A text field's text without a copy (empty for a null or another type; valid until the
    // next write to the table).
    std::string_view cellText(int row, int field) const;
    bool cellIsNull(int row, int field) const;
    std::vector<FieldValue> row(int row) const;

    // Plain text of a value: text as stored, numbers in decimal, booleans "1"/"0", dates
    // "yyyy-mm-dd", null as "".
    static std::string toText(const FieldValue& value);

  private:
    // One stored value; its meaning follows the field's type (see encode/decode).
    using Cell = std::uint64_t;

    // The distinct texts of a table, each once, numbered in the order they came.
    class TextStore {
      public:
        // The number of the text, stored now unless it was; `found` tells which.
        std::uint32_t intern(std::string_view text, bool& found);
        // Stores the text as a new one, without looking it up (nor making it found later).
        std::uint32_t add(std::string_view text);
        // The number of a stored text, or -1 when it is not stored.
        std::int64_t lookup(std::string_view text) const;
        std::string_view get(std::uint32_t id) const {
            return std::string_view(m_bytes).substr(m_start[id], m_start[id + 1] - m_start[id]);
        }
        void clear();

      private:
        std::size_t slotOf(std::string_view text) const;
        std::string m_bytes;                    // the texts one after another
        std::vector<std::uint32_t> m_start{0};  // text n is m_bytes[m_start[n], m_start[n + 1])
        std::vector<std::uint32_t> m_slots;     // open addressing: text number + 1, 0 free
        std::vector<bool> m_indexed;            // per text: in m_slots (interned, not only added)
        std::size_t m_indexedCount = 0;
    };

    // How a field's texts repeat, judged on its first Sample writes.
    struct TextUse {
        static constexpr std::uint32_t Sample = 256;
        static constexpr std::uint32_t None = 0xFFFF'FFFF;
        std::uint32_t last = None;  // the field's text written last
        std::uint32_t writes = 0;
        std::uint32_t hits = 0;
        bool unindexed = false;
    };
    std::uint32_t storeText(int field, std::string_view text);

    void requireWritable() const;
    void checkBrowse();
    int keyPosition(Cell key) const;
    int compareCells(int field, Cell a, Cell b) const;
    bool cellMatches(int field, Cell c, const FieldValue& wanted, bool caseInsensitive) const;
    Cell encode(int field, const FieldValue& value);
    FieldValue decode(int field, Cell c) const;
    const Cell* rowCells(int row) const {
        return m_cells.data() + static_cast<std::size_t>(row) * m_fields.size();
    }
    Cell* rowCells(int row) { return m_cells.data() + static_cast<std::size_t>(row) * m_fields.size(); }
    FieldValue convert(int field, FieldValue value) const;
    bool notifying() const { return m_bulk == 0 && !m_observers.empty(); }
    template <typename F>
    void notify(F f) {
        if (notifying())
            for (auto* o : m_observers) f(*o);
    }

    std::string m_name;
    std::vector<FieldDef> m_fields;
    std::vector<Cell> m_cells;  // the rows one after another, fieldCount() cells each
    int m_rowCount = 0;
    std::vector<Cell> m_buffer;
    TextStore m_texts;
    std::vector<TextUse> m_textUse;  // per field
    State m_state = State::Browse;
    int m_cursor = -1;
    bool m_eof = true;
    bool m_readOnly = false;
    int m_keyField = -1;
    int m_bulk = 0;
    std::function<void(MemTable&)> m_afterPost;
    std::vector<MemTableObserver*> m_observers;
};

// One record written to a table: append() or edit() on construction, and cancel() on the way
// out unless post() stored it, so that a failed write leaves the table as it was.
class RecordWrite {
  public:
    enum class Mode { Append, Edit };
    RecordWrite(MemTable& table, Mode mode) : m_table(table) {
        if (mode == Mode::Append)
            m_table.append();
        else
            m_table.edit();
    }
    ~RecordWrite() {
        if (m_table.state() != MemTable::State::Browse) m_table.cancel();
    }
    RecordWrite(const RecordWrite&) = delete;
    RecordWrite& operator=(const RecordWrite&) = delete;
    MemTable& table() { return m_table; }
    void post() { m_table.post(); }

  private:
    MemTable& m_table;
};

}  // namespace kv::core
