#include "outputs/xls/XlsWorkbook.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "framework/core/AtomicFile.h"
#include "framework/core/Errors.h"
#include "framework/core/Utf8.h"
#include "framework/core/Utf8Path.h"
#include "outputs/xls/CompoundFile.h"

namespace kv::xls {

namespace {

// Record identifiers of the BIFF8 records we write.
enum : uint16_t {
    rtEOF = 0x000A,
    rtDATEMODE = 0x0022,
    rtFONT = 0x0031,
    rtCONTINUE = 0x003C,
    rtWINDOW1 = 0x003D,
    rtCODEPAGE = 0x0042,
    rtBOUNDSHEET = 0x0085,
    rtXF = 0x00E0,
    rtSST = 0x00FC,
    rtLABELSST = 0x00FD,
    rtEXTSST = 0x00FF,
    rtDIMENSION = 0x0200,
    rtBLANK = 0x0201,
    rtNUMBER = 0x0203,
    rtBOOLERR = 0x0205,
    rtROW = 0x0208,
    rtWINDOW2 = 0x023E,
    rtRK = 0x027E,
    rtSTYLE = 0x0293,
    rtFORMAT = 0x041E,
    rtBOF = 0x0809,
};

// The largest record body; longer data goes on in CONTINUE records.
constexpr size_t kMaxRecordData = 8224;

// Excel wants the fifteen style XFs and the default cell XF 15; ours come after them.
constexpr uint16_t kXfDefault = 15;
// An XF is addressed by its position in the stream, so this must match the order in which
// globalsHead writes them.
constexpr uint16_t kXfDate = 16;
// Custom number formats are numbered from 164.
constexpr uint16_t kFormatDate = 164;

// Excel reads a Workbook stream shorter than this from the small-block stream badly.
constexpr size_t kMinWorkbookStream = 4096;

// Counted in UTF-16 units, and applied when the table is encoded rather than when a text is added.
constexpr size_t kMaxCellChars = 32767;

void put8(std::string& b, uint8_t v) {
    b.push_back(static_cast<char>(v));
}
void put16(std::string& b, uint16_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& b, uint32_t v) {
    put16(b, static_cast<uint16_t>(v & 0xFFFF));
    put16(b, static_cast<uint16_t>(v >> 16));
}
void record(std::string& out, uint16_t id, const std::string& data) {
    put16(out, id);
    put16(out, static_cast<uint16_t>(data.size()));
    out += data;
}

// One character above 0xFF makes the whole string wide: "ó" (0xF3) still fits one byte, "ł"
// (0x142) does not.
bool fitsLatin1(const std::u16string& s) {
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x100; });
}

// Characters after the option byte: one byte each when every one fits, else UTF-16LE.
void putChars(std::string& b, const std::u16string& s, size_t from, size_t count, bool wide) {
    for (size_t i = from; i < from + count; ++i) {
        if (wide)
            put16(b, static_cast<uint16_t>(s[i]));
        else
            put8(b, static_cast<uint8_t>(s[i]));
    }
}

// ShortXLUnicodeString: 8-bit length, option byte, characters.
void putShortString(std::string& b, const std::u16string& s) {
    // The length field is one byte, so the text may have at most 255 units; the callers pass a
    // font name and sheet names of at most 31.
    const bool wide = !fitsLatin1(s);
    put8(b, static_cast<uint8_t>(s.size()));
    put8(b, wide ? 1 : 0);
    putChars(b, s, 0, s.size(), wide);
}

// XLUnicodeString: 16-bit length, option byte, characters.
void putString(std::string& b, const std::u16string& s) {
    const bool wide = !fitsLatin1(s);
    put16(b, static_cast<uint16_t>(s.size()));
    put8(b, wide ? 1 : 0);
    putChars(b, s, 0, s.size(), wide);
}

// The result can be one unit shorter than max: with max 31 and a pair in units 31 and 32, 30 units
// remain.
std::u16string cutUtf16(std::u16string s, size_t max) {
    if (s.size() <= max) return s;
    size_t n = max;
    // Never keep the first half of a surrogate pair alone.
    if (n > 0 && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;
    s.resize(n);
    return s;
}

char16_t upperAscii(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

// Upper and lower case count as equal because Excel does not accept two tabs whose names differ
// only in case.
bool sameSheetName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return true;
}

}  // namespace

// The steps depend on their order. Cutting comes before the apostrophes are stripped, since a cut
// can leave an apostrophe at the end, and the fallback name comes last because dropping characters
// can empty the text. For example "'a/b'" becomes "'a_b'" and then "a_b".
std::string xlsSheetName(std::string_view wanted) {
    std::u16string s = utf8ToUtf16(wanted);
    // Control characters have no place in a tab caption, and Excel refuses such a name.
    std::erase_if(s, [](char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); });
    for (auto& c : s)
        if (c == u'[' || c == u']' || c == u':' || c == u'*' || c == u'?' || c == u'/' || c == u'\\')
            c = u'_';
    s = cutUtf16(std::move(s), 31);
    while (!s.empty() && s.front() == u'\'') s.erase(s.begin());
    while (!s.empty() && s.back() == u'\'') s.pop_back();
    if (s.empty()) s = u"Arkusz";
    return utf16ToUtf8(s);
}

// The workbook's shared-string table: each distinct text once, in order of first use.
class XlsSharedStrings {
  public:
    uint32_t add(std::string_view text) {
        ++m_total;
        // Most texts repeat: looked up without making a key first.
        if (auto found = m_index.find(text); found != m_index.end()) return found->second;
        auto it = m_index.emplace(std::string(text), static_cast<uint32_t>(m_order.size())).first;
        m_order.push_back(&it->first);
        return it->second;
    }

    // SST and its CONTINUE records, then EXTSST; `base` is the stream offset where they start.
    std::string encode(size_t base) const {
        std::string out;
        std::string data;  // body of the record being filled
        put32(data, m_total);
        put32(data, static_cast<uint32_t>(m_order.size()));
        uint16_t recordId = rtSST;

        // Strings per EXTSST bucket: at least 8, and enough that 128 buckets cover the table,
        // which keeps the EXTSST body within 2 + 128 * 8 = 1026 bytes. 1000 strings give 8 per
        // bucket and 125 buckets; 2000 give 16 and again 125.
        const size_t perBucket = std::max<size_t>(8, (m_order.size() + 127) / 128);
        std::string ext;
        put16(ext, static_cast<uint16_t>(perBucket));

        // The first record written is SST; after it each one is CONTINUE. Clearing the body here
        // is what makes the room calculations below start afresh.
        auto closeRecord = [&] {
            record(out, recordId, data);
            data.clear();
            recordId = rtCONTINUE;
        };
        // Where the next record will begin once the current one is written.
        auto pendingStart = [&] { return out.size(); };

        for (size_t k = 0; k < m_order.size(); ++k) {
            const std::u16string s = cutUtf16(utf8ToUtf16(*m_order[k]), kMaxCellChars);
            const bool wide = !fitsLatin1(s);
            const size_t charSize = wide ? 2 : 1;
            // The string's header and its first character stay in one record.
            if (data.size() + 3 + (s.empty() ? 0 : charSize) > kMaxRecordData) closeRecord();
            // Must follow the possible closeRecord above, or the bucket would point into the
            // record before. The first string lies behind the 4-byte header and the two 32-bit
            // counts, so its offset in the record is 12 and its stream offset is base + 12.
            if (k % perBucket == 0) {
                const size_t offsetInRecord = 4 + data.size();
                put32(ext, static_cast<uint32_t>(base + pendingStart() + offsetInRecord));
                put16(ext, static_cast<uint16_t>(offsetInRecord));
                put16(ext, 0);
            }
            // A string that begins at the start of a CONTINUE record has its normal header there;
            // the extra option byte belongs only to a string that is split.
            put16(data, static_cast<uint16_t>(s.size()));
            put8(data, wide ? 1 : 0);
            size_t done = 0;
            while (done < s.size()) {
                // Whole characters only: with one byte left and a wide string the room is 0, so
                // that byte stays unused and the string goes on in the next record.
                size_t room = (kMaxRecordData - data.size()) / charSize;
                if (room == 0) {
                    closeRecord();
                    // A string that goes on in a CONTINUE record repeats its option byte there.
                    put8(data, wide ? 1 : 0);
                    room = (kMaxRecordData - data.size()) / charSize;
                }
                // The chunk is what fits or what is left, whichever is less. The condition count >
                // 1 below guarantees progress: reducing a chunk of 1 to 0 would repeat the loop
                // without end.
                size_t count = std::min(room, s.size() - done);
                // Keep surrogate pairs together.
                if (wide && done + count < s.size() && s[done + count - 1] >= 0xD800 &&
                    s[done + count - 1] <= 0xDBFF && count > 1)
                    --count;
                putChars(data, s, done, count, wide);
                done += count;
            }
        }
        // Writes the last record, and for a workbook without any text an SST that holds just the
        // two zero counts.
        closeRecord();
        record(out, rtEXTSST, ext);
        return out;
    }

  private:
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> m_index;
    // Points at the keys of m_index, so each text is stored once. This relies on unordered_map
    // keeping its elements in place when it rehashes; entries must not be erased.
    std::vector<const std::string*> m_order;
    uint32_t m_total = 0;
};

// ---------------------------------------------------------------------------------------------

XlsSheet::XlsSheet(std::string name, XlsSharedStrings& strings)
    : m_name(std::move(name)), m_strings(strings) {}

XlsSheet::~XlsSheet() = default;

// Keeps the cells of the current row sorted by column, whatever order they arrive in. Moving to a
// higher row encodes the previous one for good, which is why a lower row is refused; rows may be
// skipped, and skipped rows get no record.
void XlsSheet::put(int row, int col, const Cell& cell) {
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxCols)
        throw std::out_of_range("Komórka poza arkuszem: " + std::to_string(row) + "," + std::to_string(col));
    if (row < m_currentRow) throw std::logic_error("XlsSheet: rows must be written in ascending order");
    if (row > m_currentRow) {
        flushRow();
        m_currentRow = row;
    }
    Cell c = cell;
    c.col = static_cast<uint16_t>(col);
    // Written left to right, the search ends at the end of the row and the insert is a plain
    // append. A hit on the same column replaces the earlier cell, whatever its kind.
    auto it = std::lower_bound(m_row.begin(), m_row.end(), c.col,
                               [](const Cell& a, uint16_t v) { return a.col < v; });
    if (it != m_row.end() && it->col == c.col)
        *it = c;
    else
        m_row.insert(it, c);
}

void XlsSheet::setText(int row, int col, std::string_view utf8) {
    if (utf8.empty()) {
        setBlank(row, col);
        return;
    }
    // The text itself is not kept in the cell, only its index in the table common to all sheets.
    Cell c{};
    c.kind = Kind::Text;
    c.sst = m_strings.add(utf8);
    put(row, col, c);
}

void XlsSheet::setNumber(int row, int col, double value) {
    Cell c{};
    c.kind = Kind::Number;
    c.number = value;
    put(row, col, c);
}

void XlsSheet::setBool(int row, int col, bool value) {
    Cell c{};
    c.kind = Kind::Bool;
    c.flag = value;
    put(row, col, c);
}

void XlsSheet::setDate(int row, int col, TDateTime date) {
    if (isNoDate(date)) {
        setBlank(row, col);
        return;
    }
    Cell c{};
    c.kind = Kind::Date;
    c.number = date;
    put(row, col, c);
}

// Stores a real cell, so it overwrites a value already set in this row and widens the used range
// like any other cell.
void XlsSheet::setBlank(int row, int col) {
    Cell c{};
    c.kind = Kind::Blank;
    put(row, col, c);
}

namespace {

// Writes little-endian fields into room already made in a string.
struct RowWriter {
    char* at;

    void u8(uint8_t v) { *at++ = static_cast<char>(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v & 0xFF));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v & 0xFFFF));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(static_cast<uint32_t>(bits & 0xFFFFFFFFu));
        u32(static_cast<uint32_t>(bits >> 32));
    }
    // A cell record's id, length, row, column and format.
    void cell(uint16_t id, uint16_t length, uint16_t row, uint16_t col, uint16_t xf) {
        u16(id);
        u16(length);
        u16(row);
        u16(col);
        u16(xf);
    }
};

// The ROW record and the longest cell record (NUMBER), with their headers.
constexpr size_t kRowRecordBytes = 20;
constexpr size_t kMaxCellRecordBytes = 18;

}  // namespace

void XlsSheet::flushRow() {
    if (m_row.empty()) return;
    const auto row = static_cast<uint16_t>(m_currentRow);
    const uint16_t first = m_row.front().col;
    const uint16_t last = m_row.back().col;

    // The row's records are written into room made once, not a byte at a time.
    std::string& b = m_body;
    const size_t start = b.size();
    b.resize(start + kRowRecordBytes + kMaxCellRecordBytes * m_row.size());
    RowWriter w{b.data() + start};
    w.u16(rtROW);
    w.u16(16);
    w.u16(row);
    w.u16(first);
    w.u16(static_cast<uint16_t>(last + 1));
    w.u16(0x00FF);  // default height
    w.u16(0);
    w.u16(0);
    w.u16(0x0100);
    w.u16(kXfDefault);

    for (const Cell& c : m_row) {
        switch (c.kind) {
            case Kind::Blank:
                w.cell(rtBLANK, 6, row, c.col, kXfDefault);
                break;
            case Kind::Text:
                w.cell(rtLABELSST, 10, row, c.col, kXfDefault);
                w.u32(c.sst);
                break;
            case Kind::Bool:
                w.cell(rtBOOLERR, 8, row, c.col, kXfDefault);
                w.u8(c.flag ? 1 : 0);
                w.u8(0);
                break;
            case Kind::Number:
            case Kind::Date: {
                const uint16_t xf = c.kind == Kind::Date ? kXfDate : kXfDefault;
                const double v = c.number;
                // Whole numbers of 30 bits fit an RK value, which is 4 bytes shorter.
                if (v == std::floor(v) && v >= -(1 << 29) && v < (1 << 29) && !(v == 0 && std::signbit(v))) {
                    w.cell(rtRK, 10, row, c.col, xf);
                    w.u32((static_cast<uint32_t>(static_cast<int32_t>(v)) << 2) | 2u);
                } else {
                    w.cell(rtNUMBER, 14, row, c.col, xf);
                    w.f64(v);
                }
                break;
            }
        }
    }
    b.resize(static_cast<size_t>(w.at - b.data()));
    if (m_firstRow < 0) m_firstRow = m_currentRow;
    m_lastRow = m_currentRow;
    m_firstCol = m_firstCol < 0 ? first : std::min<int>(m_firstCol, first);
    m_lastCol = std::max<int>(m_lastCol, last);
    m_row.clear();
}

// Flushes the last row first, because no later row will do it and DIMENSION needs the final range.
// The body is returned as a pointer to m_body, so the sheet must outlive the stream and take no
// more cells meanwhile.
XlsSheet::Stream XlsSheet::finish(bool active) {
    flushRow();
    Stream st;
    std::string& out = st.head;
    std::string d;
    put16(d, 0x0600);
    put16(d, 0x0010);  // worksheet
    put16(d, 0x0DBB);
    put16(d, 0x07CC);
    put32(d, 0);
    put32(d, 6);
    record(out, rtBOF, d);

    d.clear();
    const bool empty = m_firstRow < 0;
    put32(d, empty ? 0 : static_cast<uint32_t>(m_firstRow));
    // Row and column ends are exclusive here too; a sheet without cells gets the range 0 to 0.
    put32(d, empty ? 0 : static_cast<uint32_t>(m_lastRow + 1));
    put16(d, empty ? 0 : static_cast<uint16_t>(m_firstCol));
    put16(d, empty ? 0 : static_cast<uint16_t>(m_lastCol + 1));
    put16(d, 0);
    record(out, rtDIMENSION, d);

    st.body = &m_body;

    d.clear();
    // Grid, headers, zeros, default header colour, outline symbols; the active sheet is also
    // selected and shown.
    put16(d, static_cast<uint16_t>(0x00B6 | (active ? 0x0600 : 0)));
    put16(d, 0);
    put16(d, 0);
    put32(d, 64);
    put16(d, 0);
    put16(d, 0);
    put32(d, 0);
    record(st.tail, rtWINDOW2, d);
    record(st.tail, rtEOF, {});
    return st;
}

// ---------------------------------------------------------------------------------------------

XlsWorkbook::XlsWorkbook() : m_strings(std::make_unique<XlsSharedStrings>()) {}

// Defined here because destroying the unique_ptr needs the complete XlsSharedStrings, which the
// header only declares.
XlsWorkbook::~XlsWorkbook() = default;

// The returned reference stays valid when more sheets are added, since the vector holds pointers
// and not the sheets themselves.
XlsSheet& XlsWorkbook::addSheet(std::string_view wanted) {
    const std::string base = xlsSheetName(wanted);
    std::string name = base;
    auto taken = [&](const std::string& n) {
        const std::u16string u = utf8ToUtf16(n);
        return std::any_of(m_sheets.begin(), m_sheets.end(),
                           [&](const auto& s) { return sameSheetName(utf8ToUtf16(s->name()), u); });
    };
    for (int k = 2; taken(name); ++k) {
        const std::string suffix = " (" + std::to_string(k) + ")";
        // Each attempt starts from the base name, so numbers do not pile up. The suffix is plain
        // ASCII, so its byte count equals its UTF-16 units: " (2)" takes 4 and leaves 27 of the 31
        // for the name.
        std::u16string u = cutUtf16(utf8ToUtf16(base), 31 - suffix.size());
        name = utf16ToUtf8(u) + suffix;
    }
    m_sheets.push_back(std::unique_ptr<XlsSheet>(new XlsSheet(name, *m_strings)));
    return *m_sheets.back();
}

namespace {

// Builds the globals that do not depend on the sheets, up to the styles. save() continues this
// stream with the sheet list, the string table and the closing EOF.
std::string globalsHead() {
    std::string out, d;
    put16(d, 0x0600);
    put16(d, 0x0005);  // workbook globals
    put16(d, 0x0DBB);
    put16(d, 0x07CC);
    put32(d, 0);
    put32(d, 6);
    record(out, rtBOF, d);

    d.clear();
    put16(d, 1200);  // UTF-16
    record(out, rtCODEPAGE, d);

    d.clear();
    put16(d, 0);
    put16(d, 0);
    put16(d, 0x3A5C);
    put16(d, 0x23BE);
    put16(d, 0x0038);  // horizontal and vertical scroll bars, sheet tabs
    // Agrees with save(), which marks sheet 0 as the active one.
    put16(d, 0);       // active sheet
    put16(d, 0);       // first visible tab
    put16(d, 1);       // selected sheets
    put16(d, 0x0258);
    record(out, rtWINDOW1, d);

    d.clear();
    put16(d, 0);  // dates count from 1899-12-30
    record(out, rtDATEMODE, d);

    // Excel skips font index 4, so four fonts give indices 0 to 3.
    for (int i = 0; i < 4; ++i) {
        d.clear();
        put16(d, 200);     // 10 pt
        put16(d, 0);       // attributes
        put16(d, 0x7FFF);  // automatic colour
        put16(d, 400);     // normal weight
        put16(d, 0);
        put8(d, 0);
        put8(d, 0);
        put8(d, 0xEE);  // Central European character set
        put8(d, 0);
        putShortString(d, u"Arial");
        record(out, rtFONT, d);
    }

    d.clear();
    put16(d, kFormatDate);
    // The backslashes reach the file single and make the hyphens literal characters in Excel's
    // number format.
    putString(d, u"YYYY\\-MM\\-DD");
    record(out, rtFORMAT, d);

    // Appends one XF; the order of the calls below gives each its index, so a new format belongs
    // after the last one.
    auto xf = [&](uint16_t format, uint16_t typeProt, uint8_t usedAttr) {
        d.clear();
        put16(d, 0);  // font
        put16(d, format);
        put16(d, typeProt);
        put8(d, 0x20);  // bottom aligned
        put8(d, 0);
        put8(d, 0);
        put8(d, usedAttr);
        put32(d, 0);
        put32(d, 0);
        put16(d, 0x20C0);  // automatic pattern colours
        record(out, rtXF, d);
    };
    xf(0, 0xFFF5, 0x00);  // style "Normal"
    for (int i = 1; i < 15; ++i) xf(0, 0xFFF5, 0xF4);
    xf(0, 0x0001, 0x00);            // 15: default cell format
    xf(kFormatDate, 0x0001, 0x04);  // 16: date cells

    d.clear();
    put16(d, 0x8000);  // built-in style of XF 0
    put8(d, 0);        // "Normal"
    put8(d, 0xFF);
    record(out, rtSTYLE, d);
    return out;
}

}  // namespace

// The sheets are finished first because their lengths are needed for the offsets. After that the
// parts are put in stream order: globals, sheet list, string table and EOF, then each sheet, then
// padding.
void XlsWorkbook::save(const std::filesystem::path& path) {
    if (m_sheets.empty()) throw KvError("Skoroszyt bez arkuszy nie może zostać zapisany");

    std::vector<XlsSheet::Stream> sheetStreams;
    sheetStreams.reserve(m_sheets.size());
    for (size_t i = 0; i < m_sheets.size(); ++i) sheetStreams.push_back(m_sheets[i]->finish(i == 0));

    const std::string head = globalsHead();
    std::vector<std::u16string> names;
    size_t boundSize = 0;
    for (const auto& s : m_sheets) {
        names.push_back(utf8ToUtf16(s->name()));
        // Computed ahead of the records because the string table needs its own start offset, while
        // the sheet list needs the table's length. The terms are record header, offset with two
        // flags, and name length with option byte: "Arkusz" takes 12 + 6 = 18 bytes, "Ogółem" is
        // wide and takes 12 + 12 = 24. The sum must match the BOUNDSHEET records built below.
        boundSize += 4 + 6 + 2 + names.back().size() * (fitsLatin1(names.back()) ? 1 : 2);
    }
    std::string tail = m_strings->encode(head.size() + boundSize);
    record(tail, rtEOF, {});

    std::string bound;
    // Stream offset of the first sheet's BOF; each sheet's length then moves it on to the next.
    size_t pos = head.size() + boundSize + tail.size();
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        std::string d;
        put32(d, static_cast<uint32_t>(pos));
        put8(d, 0);  // visible
        put8(d, 0);  // worksheet
        putShortString(d, names[i]);
        record(bound, rtBOUNDSHEET, d);
        pos += sheetStreams[i].size();
    }

    std::string padding;
    // The zeros come after the last sheet's EOF, so no offset changes: a stream of 3000 bytes gets
    // 1096 of them.
    if (pos < kMinWorkbookStream) padding.assign(kMinWorkbookStream - pos, '\0');

    std::vector<std::string_view> parts{head, bound, tail};
    for (const auto& s : sheetStreams) {
        parts.push_back(s.head);
        parts.push_back(*s.body);
        parts.push_back(s.tail);
    }
    parts.push_back(padding);

    writeFileAtomically(path, [&parts](std::ostream& out) {
        writeCompoundFile(out, {CompoundStream{u"Workbook", parts}});
    });
}

}  // namespace kv::xls
