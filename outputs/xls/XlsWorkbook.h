#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/DateTime.h"

namespace kv::xls {

class XlsSharedStrings;

// One worksheet of an Excel 97-2003 workbook. Its records are encoded as the cells arrive,
// so a sheet of many thousand rows costs little more memory than the file itself: rows must
// be written in ascending order (a cell of a row that is already left is a programming error,
// std::logic_error); within the current row any column may be written, and written again.
// Rows and columns are 0-based.
class XlsSheet {
  public:
    XlsSheet(const XlsSheet&) = delete;
    XlsSheet& operator=(const XlsSheet&) = delete;
    ~XlsSheet();

    const std::string& name() const { return m_name; }

    // UTF-8 text; an empty text leaves the cell blank. Longer than Excel's 32,767 characters is cut.
    void setText(int row, int col, std::string_view utf8);
    void setNumber(int row, int col, double value);
    void setBool(int row, int col, bool value);
    // A day number shown with the date format; NoDate leaves the cell blank.
    void setDate(int row, int col, TDateTime date);
    void setBlank(int row, int col);

    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxCols = 256;

  private:
    friend class XlsWorkbook;
    XlsSheet(std::string name, XlsSharedStrings& strings);

    enum class Kind : uint8_t { Blank, Text, Number, Bool, Date };
    struct Cell {
        uint16_t col;
        Kind kind;
        bool flag;
        uint32_t sst;
        double number;
    };

    void put(int row, int col, const Cell& cell);
    void flushRow();
    // The sheet substream in three parts, so that the rows are written from where they lie:
    // BOF and DIMENSION, the rows, WINDOW2 and EOF.
    struct Stream {
        std::string head;
        const std::string* body = nullptr;
        std::string tail;
        size_t size() const { return head.size() + body->size() + tail.size(); }
    };
    Stream finish(bool active);

    std::string m_name;
    XlsSharedStrings& m_strings;
    std::string m_body;
    std::vector<Cell> m_row;
    int m_currentRow = -1;
    int m_firstRow = -1, m_lastRow = -1, m_firstCol = -1, m_lastCol = -1;
};

// An Excel 97-2003 workbook (BIFF8 records in a compound document): sheets in the order they
// are added, the first one active, text in the shared-string table as UTF-16, plain values only.
class XlsWorkbook {
  public:
    XlsWorkbook();
    ~XlsWorkbook();
    XlsWorkbook(const XlsWorkbook&) = delete;
    XlsWorkbook& operator=(const XlsWorkbook&) = delete;

    // The name is made valid for Excel (see xlsSheetName) and unique within the workbook.
    XlsSheet& addSheet(std::string_view name);
    XlsSheet& sheet(size_t index) { return *m_sheets.at(index); }

    // Writes the file through a temporary file in the same folder that then replaces `path`,
    // so a failed save leaves an earlier file of that name intact. Throws IoError when the file
    // cannot be written, KvError for a workbook without sheets (Excel cannot open one).
    // The workbook is spent afterwards.
    void save(const std::filesystem::path& path);

  private:
    std::unique_ptr<XlsSharedStrings> m_strings;
    std::vector<std::unique_ptr<XlsSheet>> m_sheets;
};

// Excel's sheet-name rules: no control characters (dropped), none of [ ] : * ? / \ (each
// becomes "_"), no apostrophe at either end, not empty ("Arkusz"), at most 31 characters
// (UTF-16 units, never half a character).
std::string xlsSheetName(std::string_view wanted);

}  // namespace kv::xls
