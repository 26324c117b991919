/*
 * Workbooks are built in memory, saved into a TempFolder and parsed again by readWorkbook, so the
 * checks rest on what a separate reader finds in the bytes. A null result ends most of these tests
 * before the JSON is indexed. Sheet naming and misuse are checked directly, through returned names
 * and thrown exceptions. The last test also installs a hook into the atomic file writer, state
 * that outlives the test body unless it is cleared.
 */
#include <gtest/gtest.h>

#include "framework/core/AtomicFile.h"
#include "framework/core/Errors.h"
#include "outputs/xls/XlsWorkbook.h"
#include "outputs/xls/tests/XlsReadBack.h"

namespace kv {
namespace {

using nlohmann::json;
using test::readWorkbook;
using test::TempFolder;

// Indices are zero-based and nothing is range-checked: a const json does not create missing
// elements, so callers assert sizes or rely on cells they wrote. The reference points into `book`,
// which must outlive its use.
const json& cell(const json& book, size_t sheet, size_t row, size_t col) {
    return book["sheets"][sheet]["rows"][row][col];
}

TEST(XlsWorkbook, SheetsCellKindsAndValuesReadBackByAnIndependentReader) {
    TempFolder dir;
    xls::XlsWorkbook wb;
    xls::XlsSheet& first = wb.addSheet("Ogółem");
    first.setText(0, 0, "Zażółć gęślą jaźń");
    first.setText(0, 1, "plain ascii");
    first.setNumber(0, 2, 42);
    first.setNumber(0, 3, -1.5);
    first.setNumber(0, 4, 1e12);  // too large for an RK value
    first.setBool(1, 0, true);
    first.setBool(1, 1, false);
    first.setDate(1, 2, EncodeDate(2023, 5, 15));
    first.setDate(1, 3, NoDate);
    first.setText(1, 4, "");
    // The only cell of its row, so the reader has to report it at column 4 and not at the front.
    first.setBlank(2, 4);
    // A cell written twice keeps the last value; columns may come in any order within a row.
    first.setText(3, 1, "first");
    first.setNumber(3, 0, 7);
    first.setText(3, 1, "second");
    wb.addSheet("001").setText(0, 0, "Płeć");
    wb.addSheet("002");  // a sheet without cells

    const auto file = dir.path() / "Zwierzęta.XLS";
    wb.save(file);
    const json book = readWorkbook(file);
    ASSERT_FALSE(book.is_null());
    // Fatal, because the lines below index sheets 0 to 2.
    ASSERT_EQ(book["sheets"].size(), 3u);
    EXPECT_EQ(book["sheets"][0]["name"], "Ogółem");
    EXPECT_EQ(book["sheets"][1]["name"], "001");
    EXPECT_EQ(book["sheets"][2]["name"], "002");
    EXPECT_TRUE(book["sheets"][0]["selected"]);
    EXPECT_FALSE(book["sheets"][1]["selected"]);
    EXPECT_FALSE(book["sheets"][2]["selected"]);
    EXPECT_EQ(book["sheets"][2]["rows"].size(), 0u);

    // `value` is json so that one table can hold texts, numbers, booleans and dates. NoDate and
    // the empty text are both expected back as blank cells.
    struct Expect {
        size_t row, col;
        const char* kind;
        json value;
    };
    const Expect cases[] = {
        {0, 0, "text", "Zażółć gęślą jaźń"},
        {0, 1, "text", "plain ascii"},
        {0, 2, "number", 42.0},
        {0, 3, "number", -1.5},
        {0, 4, "number", 1e12},
        {1, 0, "bool", true},
        {1, 1, "bool", false},
        {1, 2, "date", EncodeDate(2023, 5, 15)},
        {1, 3, "blank", ""},
        {1, 4, "blank", ""},
        {2, 4, "blank", ""},
        {3, 0, "number", 7.0},
        {3, 1, "text", "second"},
    };
    for (const auto& e : cases) {
        SCOPED_TRACE(testing::Message() << "row " << e.row << " col " << e.col);
        const json& c = cell(book, 0, e.row, e.col);
        EXPECT_EQ(c["k"], e.kind);
        EXPECT_EQ(c["v"], e.value);
    }
    // The table compares the date only as a value; this checks the calendar day the reader derives
    // from it.
    EXPECT_EQ(cell(book, 0, 1, 2)["date"], "2023-05-15");
    EXPECT_EQ(cell(book, 1, 0, 0)["v"], "Płeć");
}

TEST(XlsWorkbook, SharedStringTableSpanningContinueRecords) {
    // Thousands of distinct texts, wide and narrow, and texts longer than one record, so that
    // strings are split across CONTINUE records at every kind of boundary.
    TempFolder dir;
    xls::XlsWorkbook wb;
    xls::XlsSheet& s = wb.addSheet("Dane");
    std::vector<std::string> expected;
    for (int i = 0; i < 6000; ++i) {
        std::string t = (i % 3 == 0 ? "Źrebię nr " : "PL") + std::to_string(i * 7919);
        // Seven rows (0, 997, ... 5982) get 3000 + i characters. Row 1994 has 4994, which at two
        // bytes each is 9988 bytes, more than the 8224 a BIFF8 record can hold. The longest, 8982,
        // stays below the cell limit, so no text is cut.
        if (i % 997 == 0) {
            t.clear();
            for (int k = 0; k < 3000 + i; ++k) t += (k % 2 ? "ą" : "b");
        }
        expected.push_back(t);
        s.setText(i, 0, t);
        s.setText(i, 1, "powtórzony");  // one shared entry used many times
    }
    const auto file = dir.path() / "sst.xls";
    wb.save(file);
    const json book = readWorkbook(file);
    ASSERT_FALSE(book.is_null());
    const json& rows = book["sheets"][0]["rows"];
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // Fatal, so that one misplaced split does not print thousands of mismatches.
        ASSERT_EQ(rows[i][0]["v"], expected[i]) << "row " << i;
        ASSERT_EQ(rows[i][1]["v"], "powtórzony") << "row " << i;
    }
}

TEST(XlsWorkbook, LongTextIsCutToTheCellLimit) {
    TempFolder dir;
    xls::XlsWorkbook wb;
    wb.addSheet("a").setText(0, 0, std::string(40000, 'x'));
    wb.save(dir.path() / "long.xls");
    const json book = readWorkbook(dir.path() / "long.xls");
    ASSERT_FALSE(book.is_null());
    // size() counts bytes, which equals characters here because the text is ASCII.
    EXPECT_EQ(cell(book, 0, 0, 0)["v"].get<std::string>().size(), 32767u);
}

TEST(XlsWorkbook, SheetNamesFollowExcelRules) {
    // Forbidden characters become underscores, while control characters vanish: in the herd code
    // ESC, CR and LF go and the bracket turns into "_". Apostrophes at the ends are stripped, and
    // a name with nothing left becomes "Arkusz". The split literal keeps the digits of "002" out
    // of the hex escape before it.
    const struct {
        const char* wanted;
        const char* name;
    } cases[] = {
        {"Ogółem", "Ogółem"},
        {"a[b]c:d*e?f/g\\h", "a_b_c_d_e_f_g_h"},
        {"'zacytowane'", "zacytowane"},
        {"", "Arkusz"},
        {"'''", "Arkusz"},
        // A herd code from the registry with control characters: they are dropped, C1 ones too.
        {"001\x1b[2J\r\n", "001_2J"},
        {"\x07\xc2\x9b"
         "002\x7f",
         "002"},
        {"\t\n", "Arkusz"},
        // 31 characters, counted as characters, not bytes.
        {"ŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻ", "ŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻŻ"},
    };
    for (const auto& c : cases) EXPECT_EQ(xls::xlsSheetName(c.wanted), c.name) << c.wanted;

    xls::XlsWorkbook wb;
    EXPECT_EQ(wb.addSheet("Stado").name(), "Stado");
    // Names must differ by more than case within a workbook.
    EXPECT_EQ(wb.addSheet("stado").name(), "stado (2)");
    EXPECT_EQ(wb.addSheet(std::string(40, 'x')).name(), std::string(31, 'x'));
    // The suffix counts towards the limit: 27 characters plus the 4 of " (2)" make 31.
    EXPECT_EQ(wb.addSheet(std::string(40, 'x')).name(), std::string(27, 'x') + " (2)");
}

TEST(XlsWorkbook, MisuseAndFailedSaves) {
    xls::XlsWorkbook wb;
    xls::XlsSheet& s = wb.addSheet("a");
    s.setNumber(5, 0, 1);
    // Rows must be written in ascending order; row 5 has already been started.
    EXPECT_THROW(s.setNumber(4, 0, 1), std::logic_error);
    EXPECT_THROW(s.setNumber(6, 256, 1), std::out_of_range);
    EXPECT_THROW(s.setNumber(65536, 0, 1), std::out_of_range);
    // Row -1 also lies before row 5, so the expected type shows that the range error takes
    // precedence over the order error.
    EXPECT_THROW(s.setNumber(-1, 0, 1), std::out_of_range);

    TempFolder dir;
    // A workbook needs at least one sheet to be saved.
    EXPECT_THROW(xls::XlsWorkbook().save(dir.path() / "empty.xls"), KvError);
    EXPECT_THROW(wb.save(dir.path() / "missing-folder" / "a.xls"), IoError);
}

TEST(XlsWorkbook, SavingReplacesAnEarlierFileAndLeavesNoTemporaryFile) {
    TempFolder dir;
    const auto file = dir.path() / "Grupy.XLS";
    for (const char* text : {"pierwszy", "drugi"}) {
        xls::XlsWorkbook wb;
        wb.addSheet("Ogółem").setText(0, 0, text);
        wb.save(file);
    }
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u);
    const json book = readWorkbook(file);
    ASSERT_FALSE(book.is_null());
    EXPECT_EQ(cell(book, 0, 0, 0)["v"], "drugi");
}

TEST(XlsWorkbook, SavingSyncsTheTemporaryBeforeTheRenameAndAFailureKeepsTheOldFile) {
    TempFolder dir;
    const auto file = dir.path() / "Rozczytane.XLS";
    xls::XlsWorkbook old;
    old.addSheet("Ogółem").setText(0, 0, "stary");
    old.save(file);

    std::vector<std::string> steps;
    // Installed after the first save, so `steps` records only the second. Throwing at "synced"
    // stops that save before the rename.
    setAtomicWriteStepHook([&steps](std::string_view step) {
        steps.emplace_back(step);
        if (step == "synced") throw IoError("dysk pełny", "");
    });
    xls::XlsWorkbook wb;
    wb.addSheet("Ogółem").setText(0, 0, "nowy");
    EXPECT_THROW(wb.save(file), IoError);
    // The hook holds a reference to the local `steps` and would make later saves throw, so it is
    // removed before the checks.
    setAtomicWriteStepHook({});
    EXPECT_EQ(steps, (std::vector<std::string>{"created", "written", "synced"}));
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    // The one file left is the old workbook; the temporary is gone although the save failed.
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(cell(readWorkbook(file), 0, 0, 0)["v"], "stary");
}

}  // namespace
}  // namespace kv
