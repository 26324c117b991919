/*
 * Checks the layout engine, which turns a template and rows of data into pages of positioned
 * items, and also the saving, loading and text search of the prepared report. A layout test builds
 * its tables, names them in a Fixture and calls prepare, which wraps the given bands in a one-page
 * template, parses it and lays it out with a fixed date. The outcome is read from the page items,
 * either as texts through small helpers or as positions and sizes in millimetres. The Fixture
 * holds only pointers, so a table has to live until prepare has returned.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>

#include "outputs/report/PreparedReport.h"
#include "outputs/report/ReportLayout.h"
#include "outputs/report/tests/TestTables.h"

using namespace kv;
using namespace kv::report;

namespace {

// A data set "ds" of n rows: Nr (text "A<i>"), Ilosc (i), Herd ("H1" for the first half), Mark.
RowTable rows(int n) {
    RowTable t({{"Nr", core::FieldType::Text, 20},
                {"Ilosc", core::FieldType::Integer},
                {"Herd", core::FieldType::Text, 5},
                {"Mark", core::FieldType::Boolean},
                {"Data", core::FieldType::Date}});
    // The half is rounded down, so rows(1) puts its only row in H2. The day i % 28 + 1 stays
    // within 1 to 28: row 2 is dated 03.01.2025 and row 28 falls back to the 1st.
    for (int i = 1; i <= n; ++i)
        t.addRow({std::string("A") + std::to_string(i), i, std::string(i <= n / 2 ? "H1" : "H2"), i % 2 == 0,
                  EncodeDate(2025, 1, i % 28 + 1)});
    return t;
}

struct Fixture {
    // A null pointer stands for a data set that is known but has no data bound to it, which
    // differs from a name that is absent.
    std::map<std::string, const DataSource*> sets;
    // The lambda captures this, so the resolver must not be used after the Fixture is gone. It
    // gives nullopt for an unknown name, while a null entry comes back as a found value.
    DataSetResolver resolver() const {
        return [this](const std::string& name) -> std::optional<const DataSource*> {
            // Scanned entry by entry because sameName decides what matches, not the ordering of
            // the map.
            for (auto& [k, v] : sets)
                if (sameName(k, name)) return v;
            return std::nullopt;
        };
    }
    // pageAttrs is joined directly to "<page", so it has to begin with a space.
    PreparedReport prepare(const std::string& pageBody, const std::string& pageAttrs = " margin='10'") const {
        auto t =
            parseTemplate("<report name='T'><page" + pageAttrs + ">" + pageBody + "</page></report>", "t");
        LayoutOptions o;
        // Fixed so that [DATE] prints 18.12.2026 on whatever day the tests run.
        o.today = EncodeDate(2026, 12, 18);
        return prepareReport(*t, resolver(), o);
    }
};

// Keeps the order of the page's items, which the tests compare as a sequence; other kinds, such as
// check boxes, are left out.
std::vector<std::string> texts(const PreparedPage& p) {
    std::vector<std::string> out;
    for (const auto& i : p.items)
        if (i.kind == ObjectKind::Text) out.push_back(i.text);
    return out;
}

// Compares the whole text of an item, so "Razem 6" would not be found in "Razem 60 suma 1830".
bool has(const PreparedPage& p, const std::string& text) {
    for (const auto& t : texts(p))
        if (t == text) return true;
    return false;
}

int countPrefix(const PreparedPage& p, const std::string& prefix) {
    int n = 0;
    // rfind with position 0 can match only at the start, which makes it a prefix test; the bool
    // result adds 0 or 1.
    for (const auto& t : texts(p)) n += t.rfind(prefix, 0) == 0;
    return n;
}

// The row texts are the only ones here that begin with "A", so countPrefix with "A" counts data
// rows. [TOTALPAGES] stands on every page, although its value is known only once the last row is
// placed.
const char* kListing =
    "<pageHeader height='10'><text width='50' height='5'>Nagłówek</text></pageHeader>"
    "<pageFooter height='10'><text width='80' height='5'>Strona [PAGE] z [TOTALPAGES]</text></pageFooter>"
    "<masterData name='M' dataSet='ds' height='10'>"
    "  <header name='H' height='10' reprintOnNewPage='true'><text width='50' "
    "height='5'>Kolumny</text></header>"
    "  <text width='50' height='5'>[ds.\"Nr\"]</text>"
    "  <footer height='10'><text width='80' height='5'>Razem [COUNT] suma [SUM(ds.\"Ilosc\")]</text></footer>"
    "</masterData>";

TEST(Layout, BreaksPagesRepeatsColumnTitlesAndNumbersPages) {
    // A4 with 10 mm margins: 277 mm less header and footer leave 257 mm, 25 rows of 10 mm,
    // the column titles taking one of them on every page.
    RowTable ds = rows(60);
    Fixture f{{{"ds", &ds}}};
    const PreparedReport r = f.prepare(kListing);
    ASSERT_EQ(r.pageCount(), 3);
    for (int p = 0; p < 3; ++p) {
        EXPECT_TRUE(has(r.pages[p], "Nagłówek"));
        EXPECT_TRUE(has(r.pages[p], "Kolumny")) << "page " << p + 1;
        EXPECT_TRUE(has(r.pages[p], "Strona " + std::to_string(p + 1) + " z 3"));
    }
    // 24 + 24 + 12 accounts for all 60 rows. The last page has room left for the closing footer,
    // whose sum is 60 * 61 / 2 = 1830.
    EXPECT_EQ(countPrefix(r.pages[0], "A"), 24);
    EXPECT_EQ(countPrefix(r.pages[1], "A"), 24);
    EXPECT_EQ(countPrefix(r.pages[2], "A"), 12);
    EXPECT_TRUE(has(r.pages[2], "Razem 60 suma 1830"));
    // Nothing crosses into the footer.
    for (const auto& page : r.pages)
        for (const auto& i : page.items)
            if (i.text.rfind("A", 0) == 0) {
                // The text is 5 mm high but its band 10 mm, so y + 10 is the bottom of the row. It
                // may not pass 277, where the page footer starts; the 0.01 allows for float
                // rounding.
                EXPECT_LE(i.y + 10, 297 - 10 - 10 + 0.01);
            }
}

TEST(Layout, EmptyDataSetsPrintNothingUnlessAskedTo) {
    RowTable empty = rows(0);
    // Two ways of having no rows: a bound table that is empty, and a name without any table.
    Fixture f{{{"ds", &empty}, {"unbound", nullptr}}};
    const std::string bands =
        "<reportTitle height='10'><text width='50' height='5'>Tytuł</text></reportTitle>"
        "<masterData dataSet='ds' height='5'><header height='5'><text width='50' "
        "height='5'>H-ds</text></header>"
        "<text width='10' height='5'>[ds.\"Nr\"]</text></masterData>"
        "<masterData dataSet='unbound' height='5'><header height='5'><text width='50' "
        "height='5'>H-unbound</text></header>"
        "<text width='10' height='5'>[unbound.\"Anything\"]</text></masterData>"
        "<masterData dataSet='ds' height='5' printIfEmpty='true'><header height='5'><text width='50' "
        "height='5'>H-shown</text></header>"
        "<footer height='5'><text width='50' height='5'>Razem [COUNT]</text></footer></masterData>";
    const PreparedReport r = f.prepare(bands);
    ASSERT_EQ(r.pageCount(), 1);
    EXPECT_TRUE(has(r.pages[0], "Tytuł"));
    EXPECT_FALSE(has(r.pages[0], "H-ds"));
    EXPECT_FALSE(has(r.pages[0], "H-unbound"));
    // Same empty table as the first band; printIfEmpty alone brings out the header and a footer
    // with a count of 0.
    EXPECT_TRUE(has(r.pages[0], "H-shown"));
    EXPECT_TRUE(has(r.pages[0], "Razem 0"));
}

TEST(Layout, StartNewPageOnlyWhenThePageAlreadyHoldsSomething) {
    RowTable a = rows(2), b = rows(2);
    Fixture f{{{"a", &a}, {"b", &b}}};
    auto section = [](const std::string& ds, bool newPage) {
        return "<masterData dataSet='" + ds + "' height='5'><header height='5' startNewPage='" +
               (newPage ? "true" : "false") + "'><text width='50' height='5'>Sekcja " + ds +
               "</text></header><text width='10' height='5'>[" + ds + ".\"Nr\"]</text></masterData>";
    };
    // First section on a fresh page: no empty page in front of it.
    EXPECT_EQ(f.prepare(section("a", true) + section("b", true)).pageCount(), 2);
    // Without the flag both short sections share one page, which shows that the second page above
    // came from the flag.
    EXPECT_EQ(f.prepare(section("a", false) + section("b", false)).pageCount(), 1);
    // After a title the flag does give a new page.
    const std::string title =
        "<reportTitle height='10'><text width='50' height='5'>Tytuł</text></reportTitle>";
    const PreparedReport r = f.prepare(title + section("a", true));
    ASSERT_EQ(r.pageCount(), 2);
    EXPECT_TRUE(has(r.pages[1], "Sekcja a"));
}

TEST(Layout, GroupsFiltersAndFormats) {
    RowTable ds = rows(6);
    Fixture f{{{"ds", &ds}}};
    // The filter takes effect before grouping and counting. [LINE] runs on across the groups,
    // while [COUNT] and [SUM] in a group footer cover that group alone. The number format touches
    // the numeric field but not [LINE], so the first row reads "1. A2 2,00".
    const PreparedReport r = f.prepare(
        "<masterData dataSet='ds' height='5' groupBy='Herd' filter='Mark'>"
        "<groupHeader height='5'><text width='50' height='5'>Stado [ds.\"Herd\"]</text></groupHeader>"
        "<text width='50' height='5' format='number:2'>[LINE]. [ds.\"Nr\"] [ds.\"Ilosc\"]</text>"
        "<text left='60' width='50' height='5' format='date:dd.MM.yyyy'>[ds.\"Data\"]</text>"
        "<text left='120' width='50' height='5' format='bool:T|N'>[ds.\"Mark\"]</text>"
        "<groupFooter height='5'><text width='50' height='5'>W stadzie [COUNT], suma "
        "[SUM(ds.\"Ilosc\")]</text></groupFooter>"
        "<footer height='5'><text width='50' height='5'>Razem [COUNT] [DATE]</text></footer>"
        "</masterData>");
    ASSERT_EQ(r.pageCount(), 1);
    const auto t = texts(r.pages[0]);
    // Marked rows are the even ones: A2 in H1 (rows 1-3), A4 and A6 in H2.
    const std::vector<std::string> expected = {"Stado H1",
                                               "1. A2 2,00",
                                               "03.01.2025",
                                               "T",
                                               "W stadzie 1, suma 2",
                                               "Stado H2",
                                               "2. A4 4,00",
                                               "05.01.2025",
                                               "T",
                                               "3. A6 6,00",
                                               "07.01.2025",
                                               "T",
                                               "W stadzie 2, suma 10",
                                               "Razem 3 18.12.2026"};
    // Comparing the full list also fixes the order: group header, cells of each row from left to
    // right, group footer, and the closing footer last.
    EXPECT_EQ(t, expected);
}

TEST(Layout, FieldsTheDataDoesNotHave) {
    RowTable filled = rows(1), empty = rows(0);
    Fixture f{{{"filled", &filled}, {"empty", &empty}}};
    auto band = [](const std::string& ds) {
        return "<masterData dataSet='" + ds +
               "' height='5' printIfEmpty='true'><text width='10' height='5'>[" + ds +
               ".\"NoSuchField\"]</text></masterData>";
    };
    // With no row to print the field is never needed, so an unknown name passes even though
    // printIfEmpty is set.
    EXPECT_NO_THROW(f.prepare(band("empty")));
    try {
        f.prepare(band("filled"));
        // Reached only when prepare did not throw. The handler then checks that the message names
        // the field, so that a template's author can find it.
        FAIL();
    } catch (const TemplateError& e) {
        EXPECT_NE(std::string(e.what()).find("NoSuchField"), std::string::npos);
    }
    try {
        // This name is not in the Fixture, so the resolver answers nullopt; unlike a null data
        // set, that is an error.
        f.prepare(band("frxDBDataset99"));
        FAIL();
    } catch (const TemplateError& e) {
        EXPECT_NE(std::string(e.what()).find("frxDBDataset99"), std::string::npos);
    }
}

TEST(Layout, StretchedRowsGrowWithWrappedText) {
    RowTable ds({{"Opis", core::FieldType::Memo}});
    ds.addRow({std::string("krótki")});
    ds.addRow({std::string(
        "bardzo długi opis błędu zwróconego przez rejestr, który na pewno nie mieści się w jednym wierszu "
        "kolumny o szerokości trzydziestu milimetrów i musi zostać zawinięty")});
    Fixture f{{{"ds", &ds}}};
    const PreparedReport r = f.prepare(
        "<masterData dataSet='ds' height='5' stretch='true'>"
        "<text width='30' height='5' wordWrap='true' frame='all'>[ds.\"Opis\"]</text>"
        "<text left='30' width='10' height='5' frame='all'>[LINE]</text></masterData>");
    const auto& items = r.pages[0].items;
    // Two cells for each row: items 0 and 1 belong to the short text, 2 and 3 to the long one.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_FLOAT_EQ(items[0].h, 5);
    EXPECT_GT(items[2].h, 15);
    // The neighbouring cell grows with its row, so the frames stay joined.
    EXPECT_FLOAT_EQ(items[3].h, items[2].h);
    // The first row did not grow, so the second starts exactly 5 mm below it.
    EXPECT_FLOAT_EQ(items[2].y, items[0].y + 5);
}

TEST(Layout, CheckBoxesKeepTheirSizeWhenTheRowGrows) {
    RowTable ds({{"Opis", core::FieldType::Memo}, {"Mark", core::FieldType::Boolean}});
    ds.addRow({std::string("opis, który w kolumnie o szerokości dwudziestu milimetrów zajmuje kilka wierszy"),
               true});
    Fixture f{{{"ds", &ds}}};
    // The box reaches the band's bottom, as a cell would; it must not stretch into a tall box.
    const PreparedReport r = f.prepare(
        "<masterData dataSet='ds' height='5' stretch='true'>"
        "<text width='20' height='5' wordWrap='true' frame='all'>[ds.\"Opis\"]</text>"
        "<checkbox left='21' top='1' width='3' height='4' field='ds.&quot;Mark&quot;'/></masterData>");
    const auto& items = r.pages[0].items;
    ASSERT_EQ(items.size(), 2u);
    const float grow = items[0].h - 5;
    // Makes sure the text really wrapped; with no growth the checks below would also hold for a
    // box that is never moved.
    ASSERT_GT(grow, 5);
    EXPECT_EQ(items[1].kind, ObjectKind::CheckBox);
    EXPECT_TRUE(items[1].checked);
    EXPECT_FLOAT_EQ(items[1].w, 3);
    EXPECT_FLOAT_EQ(items[1].h, 4);
    // The box moves down by half the growth and so keeps its place relative to the middle. In a
    // row grown from 5 to 15 mm it would start at 1 + 5 = 6 and end at 10, with 5 mm left below.
    EXPECT_FLOAT_EQ(items[1].y, items[0].y + 1 + grow / 2);
}

TEST(PreparedReportFile, SavesReadsBackAndRefusesOtherFiles) {
    RowTable ds = rows(30);
    Fixture f{{{"ds", &ds}}};
    const PreparedReport r = f.prepare(kListing);
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("raport.kvr")).toStdString();
    r.save(path);
    const PreparedReport back = PreparedReport::load(path);
    ASSERT_EQ(back.pageCount(), r.pageCount());
    EXPECT_EQ(back.styles, r.styles);
    for (int p = 0; p < r.pageCount(); ++p) EXPECT_EQ(texts(back.pages[p]), texts(r.pages[p]));

    const std::string bytes = report::test::readFile(path);
    // The first half of a valid file starts correctly and then breaks off, whereas the next file
    // is wrong from its first byte.
    const std::string cut =
        report::test::writeFile(dir.filePath(QStringLiteral("cut.kvr")), bytes.substr(0, bytes.size() / 2));
    const std::string other = report::test::writeFile(dir.filePath(QStringLiteral("other.kvr")), "<report/>");
    EXPECT_THROW(PreparedReport::load(cut), IoError);
    EXPECT_THROW(PreparedReport::load(other), IoError);
    EXPECT_THROW(PreparedReport::load(dir.filePath(QStringLiteral("none.kvr")).toStdString()), IoError);

    // Scrambled copies either read back or are refused; none may crash or run away.
    std::uint32_t seed = 7;
    // The seed is fixed, so each run repeats the same 200 damaged files and a failure can be
    // reproduced.
    for (int round = 0; round < 200; ++round) {
        // Starts from the intact bytes each round, so the damage does not pile up.
        std::string bad = bytes;
        for (int k = 0; k < 4; ++k) {
            // Unsigned arithmetic wraps modulo 2^32 by definition. From 7 the first step gives
            // 3429651764, whose top byte, 204, is the value written below.
            seed = seed * 1103515245u + 12345u;
            // The position comes from the upper 24 bits and the value from the top 8. Two of the
            // four positions may coincide, so a round changes at most four bytes.
            bad[(seed >> 8) % bad.size()] = static_cast<char>(seed >> 24);
        }
        const std::string file = report::test::writeFile(dir.filePath(QStringLiteral("bad.kvr")), bad);
        try {
            // The result is ignored on purpose: returning and throwing IoError both pass, while
            // any other exception leaves the loop and fails the test.
            PreparedReport::load(file);
        } catch (const IoError&) {
        }
    }
}

TEST(PreparedReportFind, WalksHitsInOrderIgnoringCase) {
    RowTable ds = rows(60);
    Fixture f{{{"ds", &ds}}};
    const PreparedReport r = f.prepare(kListing);
    // The search matches part of a text, so eleven items qualify; A15 or A25 do not, since their
    // "5" does not follow the "A".
    auto hit = r.find("a5");  // A5, A50 ... A59
    ASSERT_TRUE(hit);
    EXPECT_EQ(r.pages[hit->page].items[hit->item].text, "A5");
    // Passing the previous hit continues behind it. If the same hit came back, the counting loop
    // below would never end.
    hit = r.find("a5", hit);
    ASSERT_TRUE(hit);
    // Pages count from 0 and hold 24 rows each, so A50 is the second row of the third page.
    EXPECT_EQ(hit->page, 2);
    EXPECT_EQ(r.pages[hit->page].items[hit->item].text, "A50");
    int more = 0;
    while ((hit = r.find("a5", hit))) ++more;
    // A51 to A59, as A5 and A50 were already taken above.
    EXPECT_EQ(more, 9);
    EXPECT_FALSE(r.find("nie ma takiego"));
    // An empty search text gives no hit rather than matching every item.
    EXPECT_FALSE(r.find(""));
}

}  // namespace
