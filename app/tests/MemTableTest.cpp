#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/core/MemTable.h"

namespace kv::core {
namespace {

// The order matters, since tests address cells by position: 0 is ID, 1 Nazwa, 2 Maly, 3 Znak and 4
// Data. The size 5 of Nazwa is the limit that the cutting and search tests rely on.
std::vector<FieldDef> sampleFields() {
    return {
        {"ID", FieldType::Integer},   {"Nazwa", FieldType::Text, 5}, {"Maly", FieldType::SmallInt},
        {"Znak", FieldType::Boolean}, {"Data", FieldType::Date},     {"Opis", FieldType::Memo},
    };
}

// An empty name leaves Nazwa unset instead of writing an empty text to it.
void appendRow(MemTable& t, int id, const std::string& name = {}) {
    t.append();
    t.setInteger("ID", id);
    if (!name.empty()) t.setString("Nazwa", name);
    t.post();
}

// Lists the IDs in row order, which is how the tests see sorting and deletion. std::get throws on
// a null ID, so it suits only tables where each row has one.
std::vector<int> ids(const MemTable& t) {
    std::vector<int> out;
    for (int r = 0; r < t.recordCount(); ++r) out.push_back(std::get<int>(t.cell(r, 0)));
    return out;
}

TEST(MemTable, TextIsCutToItsSizeInCharactersNotBytes) {
    struct Case {
        std::string in, stored;
    };
    // "Jałówki" has seven letters and is cut to five, which take seven bytes in UTF-8; a cut at
    // five bytes would split the "ó". "ąęółź" takes ten bytes yet stays whole.
    const std::vector<Case> cases = {
        {"abc", "abc"},        {"abcde", "abcde"},
        {"abcdefgh", "abcde"}, {"Jałówki", "Jałów"},  // two-byte letters count once
        {"ąęółź", "ąęółź"},    {"ąęółźż", "ąęółź"},
    };
    MemTable t("t", sampleFields());
    for (const Case& c : cases) {
        t.append();
        t.setString("Nazwa", c.in);
        t.post();
        EXPECT_EQ(t.asString("Nazwa"), c.stored) << c.in;
    }
    // Memo fields keep everything.
    t.append();
    const std::string longText(5000, 'x');
    t.setString("Opis", longText);
    t.post();
    EXPECT_EQ(t.asString("Opis"), longText);
}

TEST(MemTable, EmptyIsDistinctFromZero) {
    MemTable t("t", sampleFields());
    t.append();
    // Zero and false are written on purpose while ID and Data stay untouched, so the checks can
    // tell a stored zero from a field never set.
    t.setInteger("Maly", 0);
    t.setBoolean("Znak", false);
    t.post();
    EXPECT_TRUE(t.isNull("ID"));
    EXPECT_FALSE(t.isNull("Maly"));
    EXPECT_EQ(t.value("Maly"), FieldValue{0});
    EXPECT_FALSE(t.isNull("Znak"));
    EXPECT_TRUE(t.isNull("Data"));
    EXPECT_EQ(t.asInteger("ID"), 0);  // reading a null as a number gives 0 ...
    EXPECT_TRUE(t.isNull("ID"));      // ... without storing anything

    // The no-date value and empty texts for typed fields are stored as null.
    t.edit();
    t.setDate("Data", NoDate);
    t.setString("ID", "");
    t.post();
    EXPECT_TRUE(t.isNull("Data"));
    EXPECT_TRUE(t.isNull("ID"));
    EXPECT_EQ(t.asDate("Data"), NoDate);
}

TEST(MemTable, ConvertsOrRefusesValuesByFieldType) {
    MemTable t("t", sampleFields());
    t.append();
    // The spaces around the number are dropped before conversion. The reads up to the post see the
    // pending record.
    t.setString("ID", " 42 ");
    EXPECT_EQ(t.value("ID"), FieldValue{42});
    t.setValue("Nazwa", 7);
    EXPECT_EQ(t.value("Nazwa"), FieldValue{std::string("7")});
    t.setString("Data", "2023-05-15");
    EXPECT_EQ(t.asDate("Data"), EncodeDate(2023, 5, 15));
    // 32767 is the largest 16-bit value, so the next number up has to be refused rather than
    // wrapped to a negative one.
    t.setInteger("Maly", 32767);
    EXPECT_THROW(t.setInteger("Maly", 32768), ConversionError);
    EXPECT_EQ(t.asInteger("Maly"), 32767);  // a refused value leaves the field as it was
    EXPECT_THROW(t.setString("ID", "12a"), ConversionError);
    EXPECT_THROW(t.setString("Data", "15.05.2023"), ConversionError);
    EXPECT_THROW(t.setString("Znak", "moze"), ConversionError);
    // The refused writes above neither ended the append nor spoiled it, so the post still stores
    // 42.
    t.post();
    EXPECT_EQ(t.asInteger("ID"), 42);
}

TEST(MemTable, FieldLookupIsCaseBlindAndUnknownNamesThrow) {
    MemTable t("t", sampleFields());
    EXPECT_EQ(t.fieldIndex("nazwa"), 1);
    EXPECT_EQ(t.fieldIndex("NAZWA"), 1);
    // fieldIndex reports an unknown name as -1, while requireField and the setters throw for it.
    EXPECT_EQ(t.fieldIndex("Nazwy"), -1);
    EXPECT_THROW(t.requireField("Nazwy"), TableError);
    t.append();
    EXPECT_THROW(t.setString("Nazwy", "x"), TableError);
    // The failed write leaves the append open, so it is ended here without adding a row.
    t.cancel();
    ASSERT_EQ(t.fields().size(), 6u);
    EXPECT_EQ(t.field(1).size, 5);
    EXPECT_EQ(t.field(4).type, FieldType::Date);
}

TEST(MemTable, ReadOnlyTableRefusesEveryWriteAndKeepsItsRows) {
    MemTable t("mdGT01", sampleFields());
    appendRow(t, 1, "a");
    t.setReadOnly(true);
    EXPECT_THROW(t.append(), TableReadOnlyError);
    EXPECT_THROW(t.edit(), TableReadOnlyError);
    EXPECT_THROW(t.deleteRecord(), TableReadOnlyError);
    EXPECT_THROW(t.clear(), TableReadOnlyError);
    // updateCell needs no edit call beforehand, so it has to refuse on its own account.
    EXPECT_THROW(t.updateCell(0, 0, 5), TableReadOnlyError);
    EXPECT_THROW(t.setInteger("ID", 9), TableError);  // not in edit mode either
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.asInteger("ID"), 1);
    // Reads still work.
    EXPECT_TRUE(t.locate("Nazwa", std::string("a")));

    // Turning read-only on during an edit drops the edit.
    t.setReadOnly(false);
    t.edit();
    t.setInteger("ID", 5);
    t.setReadOnly(true);
    EXPECT_EQ(t.state(), MemTable::State::Browse);
    EXPECT_EQ(t.asInteger("ID"), 1);
}

TEST(MemTable, CancelDropsTheBufferAndKeepsTheCursor) {
    MemTable t("t", sampleFields());
    appendRow(t, 1);
    appendRow(t, 2);
    // Moves off the last row, so that cancel has to return to row 0 and cannot pass by simply
    // staying at the end.
    t.first();
    t.append();
    t.setInteger("ID", 3);
    EXPECT_EQ(t.asInteger("ID"), 3);  // reads see the buffer while appending
    t.cancel();
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.recNo(), 0);
    EXPECT_EQ(t.asInteger("ID"), 1);

    t.edit();
    t.setInteger("ID", 10);
    t.cancel();
    EXPECT_EQ(t.asInteger("ID"), 1);
}

TEST(MemTable, NavigationAndLocate) {
    MemTable t("t", sampleFields());
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recNo(), -1);
    EXPECT_TRUE(t.isNull("ID"));  // no current record reads as null
    EXPECT_THROW(t.edit(), TableError);
    EXPECT_THROW(t.deleteRecord(), TableError);

    for (int i = 1; i <= 3; ++i) appendRow(t, i, "n" + std::to_string(i));
    std::vector<int> seen;
    for (t.first(); !t.eof(); t.next()) seen.push_back(t.asInteger("ID"));
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));

    // The last argument makes the text comparison ignore case, so "N2" finds "n2" in row 1; the
    // field name matches in any case regardless.
    EXPECT_TRUE(t.locate("nazwa", std::string("N2"), true));
    EXPECT_EQ(t.recNo(), 1);
    EXPECT_FALSE(t.locate("Nazwa", std::string("N3")));  // exact by default
    EXPECT_EQ(t.recNo(), 1);                             // a failed locate does not move
    EXPECT_TRUE(t.locate("ID", 3));
    EXPECT_EQ(t.asString("Nazwa"), "n3");
    EXPECT_EQ(t.find(0, std::string("2")), 1);  // the wanted value is converted to the field type
    // A wanted value that cannot become an integer counts as not found; the search does not throw
    // as a setter would.
    EXPECT_EQ(t.find(0, std::string("x")), -1);
    // A value longer than its text field can hold is no stored value, not its cut form.
    appendRow(t, 4, "abcde");
    EXPECT_EQ(t.find(1, std::string("abcdef")), -1);
    EXPECT_EQ(t.find(1, std::string("ABCDEF"), 0, true), -1);
    EXPECT_FALSE(t.locate("Nazwa", std::string("abcdefgh")));
    EXPECT_EQ(t.find(1, std::string("abcde")), 3);
    EXPECT_EQ(t.find(1, std::string("ABCDE"), 0, true), 3);

    // Moving posts a pending edit, as a data-set component does.
    t.first();
    t.edit();
    t.setString("Nazwa", "zz");
    t.next();
    EXPECT_EQ(t.state(), MemTable::State::Browse);
    // Read by row number because next() has already moved the cursor on to row 1.
    EXPECT_EQ(std::get<std::string>(t.cell(0, 1)), "zz");
}

TEST(MemTable, DeletingFromTheFirstRowEmptiesTheTable) {
    MemTable t("t", sampleFields());
    for (int i = 1; i <= 4; ++i) appendRow(t, i);
    t.moveTo(1);
    t.deleteRecord();
    EXPECT_EQ(ids(t), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(t.asInteger("ID"), 3);  // the cursor is on the record that followed
    // Deleting the last row, ID 4, leaves nothing after it, so the cursor steps back to ID 3.
    t.last();
    t.deleteRecord();
    EXPECT_EQ(t.asInteger("ID"), 3);
    // Rows 1 and 3 remain. Each deletion at row 0 brings the following row under the cursor, so
    // the loop needs no move of its own and ends with no current record.
    t.first();
    while (!t.isEmpty()) t.deleteRecord();
    EXPECT_EQ(t.recNo(), -1);
    EXPECT_TRUE(t.eof());
}

TEST(MemTable, KeyFieldKeepsRowsSorted) {
    MemTable t("t", sampleFields());
    for (int id : {5, 2, 9, 2}) appendRow(t, id, "r" + std::to_string(t.recordCount()));
    EXPECT_EQ(ids(t), (std::vector<int>{5, 2, 9, 2}));
    t.setKeyField("id");
    EXPECT_EQ(ids(t), (std::vector<int>{2, 2, 5, 9}));
    // Equal keys keep their order of insertion.
    EXPECT_EQ(std::get<std::string>(t.cell(0, 1)), "r1");
    EXPECT_EQ(std::get<std::string>(t.cell(1, 1)), "r3");

    appendRow(t, 3, "new");
    EXPECT_EQ(ids(t), (std::vector<int>{2, 2, 3, 5, 9}));
    EXPECT_EQ(t.recNo(), 2);  // positioned on the posted record
    EXPECT_EQ(t.asString("Nazwa"), "new");

    // An edit of the key moves the record, both ways.
    t.locate("ID", 9);
    t.edit();
    t.setInteger("ID", 1);
    t.post();
    EXPECT_EQ(ids(t), (std::vector<int>{1, 2, 2, 3, 5}));
    EXPECT_EQ(t.recNo(), 0);
    t.edit();
    t.setInteger("ID", 4);
    t.post();
    EXPECT_EQ(ids(t), (std::vector<int>{2, 2, 3, 4, 5}));
    EXPECT_EQ(t.asInteger("ID"), 4);

    // A null key sorts first.
    t.append();
    t.post();
    EXPECT_TRUE(kv::core::isNull(t.cell(0, 0)));
}

TEST(MemTable, AfterPostRunsOncePerPostOnThePostedRecord) {
    MemTable t("mdRZ00", sampleFields());
    std::vector<int> posted;
    t.setAfterPost([&posted](MemTable& table) { posted.push_back(table.asInteger("ID")); });
    appendRow(t, 1);
    appendRow(t, 2);
    t.append();
    t.setInteger("ID", 3);
    t.cancel();  // no post, no call
    // The cursor is on ID 2 after the cancel, yet the callback must see row 0, the one written.
    // That is why the list ends in 1 and not in a second 2.
    t.updateCell(0, t.fieldIndex("Znak"), true);
    EXPECT_EQ(posted, (std::vector<int>{1, 2, 1}));
    EXPECT_TRUE(std::get<bool>(t.cell(0, 3)));
    t.post();  // nothing pending
    EXPECT_EQ(posted.size(), 3u);
}

// Writes each notice as a short text so that a whole sequence compares as one list. A question
// mark stands for the notice before a change and its absence for the one after: "m?0>1" then
// "m0>1" is a move from row 0 to row 1.
struct Recorder : MemTableObserver {
    std::vector<std::string> log;
    void aboutToInsert(int r) override { log.push_back("+?" + std::to_string(r)); }
    void inserted(int r) override { log.push_back("+" + std::to_string(r)); }
    void aboutToRemove(int r) override { log.push_back("-?" + std::to_string(r)); }
    void removed(int r) override { log.push_back("-" + std::to_string(r)); }
    void aboutToMove(int f, int t) override {
        log.push_back("m?" + std::to_string(f) + ">" + std::to_string(t));
    }
    void moved(int f, int t) override { log.push_back("m" + std::to_string(f) + ">" + std::to_string(t)); }
    void changed(int r) override { log.push_back("c" + std::to_string(r)); }
    void aboutToReset() override { log.push_back("R?"); }
    void reset() override { log.push_back("R"); }
};

TEST(MemTable, ObserversSeeEachChangeOrOneResetInBulk) {
    MemTable t("t", sampleFields());
    t.setKeyField("ID");
    Recorder rec;
    t.addObserver(&rec);
    appendRow(t, 2);
    // ID 1 sorts before the 2 already there, so this insertion is reported at row 0 as well.
    appendRow(t, 1);
    t.locate("ID", 1);
    t.edit();
    // Changing 1 to 3 puts the record behind 2. Observers hear of the move first and then of the
    // change at the new row 1, so a row number in a notice fits the order at that moment.
    t.setInteger("ID", 3);
    t.post();
    t.first();
    t.deleteRecord();
    EXPECT_EQ(rec.log,
              (std::vector<std::string>{"+?0", "+0", "+?0", "+0", "m?0>1", "m0>1", "c1", "-?0", "-0"}));

    rec.log.clear();
    // Ten appends inside the bulk give one reset pair and no single insertions.
    t.beginBulk();
    for (int i = 10; i < 20; ++i) appendRow(t, i);
    t.endBulk();
    EXPECT_EQ(rec.log, (std::vector<std::string>{"R?", "R"}));
    t.removeObserver(&rec);
    appendRow(t, 30);
    EXPECT_EQ(rec.log.size(), 2u);
}

}  // namespace
// A text is stored once for all the cells that hold it: changing one cell, cancelling an edit,
// sorting and searching by it must each see the text of that cell alone.
TEST(MemTable, CellsSharingATextStayApart) {
    MemTable t("t", sampleFields());
    for (const char* name : {"Krowa", "Byk", "Krowa", "Krowa"}) appendRow(t, t.recordCount(), name);
    ASSERT_TRUE(t.moveTo(2));
    t.edit();
    t.setString("Nazwa", "Jałów");
    t.post();
    ASSERT_TRUE(t.moveTo(3));
    t.edit();
    t.setString("Nazwa", "Cielę");
    t.cancel();
    std::vector<std::string> names;
    for (int r = 0; r < t.recordCount(); ++r) names.push_back(std::string(t.cellText(r, 1)));
    EXPECT_EQ(names, (std::vector<std::string>{"Krowa", "Byk", "Jałów", "Krowa"}));
    EXPECT_EQ(t.find(1, std::string("Krowa"), 1), 3);
    EXPECT_EQ(t.find(1, std::string("krowa"), 0, true), 0);
    EXPECT_EQ(t.find(1, std::string("Cielę")), -1);  // written only into a cancelled edit

    // Kept in the order of the texts, not of their arrival.
    t.setKeyField("Nazwa");
    names.clear();
    for (int r = 0; r < t.recordCount(); ++r) names.push_back(MemTable::toText(t.cell(r, 1)));
    EXPECT_EQ(names, (std::vector<std::string>{"Byk", "Jałów", "Krowa", "Krowa"}));
    EXPECT_EQ(ids(t), (std::vector<int>{1, 2, 0, 3}));

    // Emptied and filled again, the table holds only the new texts.
    t.clear();
    appendRow(t, 7, "Buhaj");
    EXPECT_EQ(t.find(1, std::string("Krowa")), -1);
    EXPECT_EQ(t.asString("Nazwa"), "Buhaj");

    // A field of texts that never repeat (kept without looking them up) is found all the same.
    t.setKeyField("");
    t.clear();
    for (int i = 0; i < 1000; ++i) appendRow(t, i, "n" + std::to_string(i));
    appendRow(t, 1000, "n5");
    EXPECT_EQ(t.find(1, std::string("n5")), 5);
    EXPECT_EQ(t.find(1, std::string("n5"), 6), 1000);
    EXPECT_EQ(t.find(1, std::string("N999"), 0, true), 999);
    ASSERT_TRUE(t.moveTo(999));
    t.edit();
    t.setString("Nazwa", "n5");
    t.post();
    EXPECT_EQ(t.find(1, std::string("n5"), 6), 999);
    EXPECT_EQ(t.find(1, std::string("n999")), -1);
}

// An animal's number is kept without lookup (numbers never repeat) and is also a mother's
// number in another field, looked up there: a search in that field finds the row however the
// texts were grown since.
TEST(MemTable, TextOfAnUnindexedFieldDoesNotHideTheSameTextOfAnIndexedOne) {
    MemTable t("t", {{"Numer", FieldType::Text, 20}, {"Matka", FieldType::Text, 20}});
    auto row = [&t](const std::string& numer, const std::string& matka) {
        t.append();
        t.setString("Numer", numer);
        t.setString("Matka", matka);
        t.post();
    };
    for (int i = 0; i < 300; ++i) row("PL" + std::to_string(i), i % 2 ? "PLM1" : "PLM2");
    row("PLX", "PLM1");
    row("PL-1", "PLX");
    const int mother = t.recordCount() - 1;
    for (int i = 300; i < 3000; ++i) row("PL" + std::to_string(i), i % 2 ? "PLM1" : "PLM2");
    EXPECT_EQ(t.find(1, std::string("PLX")), mother);
    EXPECT_EQ(t.find(0, std::string("PLX")), 300);
    EXPECT_EQ(t.find(1, std::string("PLM2")), 0);
    EXPECT_EQ(t.cellText(mother, 1), "PLX");
}

TEST(MemTable, NumbersFlagsAndDatesKeepTheirWholeRangeAndTheirNulls) {
    MemTable t("t", sampleFields());
    struct Case {
        FieldValue id, maly, znak, data;
    };
    const std::vector<Case> cases = {
        {std::numeric_limits<int>::min(), -32768, false, EncodeDate(1899, 12, 30) + 0.25},
        {std::numeric_limits<int>::max(), 32767, true, EncodeDate(2026, 12, 18)},
        {-1, 0, FieldValue{}, EncodeDate(1700, 1, 1)},
        {FieldValue{}, FieldValue{}, true, FieldValue{}},
    };
    for (const Case& c : cases) {
        t.append();
        t.setValue("ID", c.id);
        t.setValue("Maly", c.maly);
        t.setValue("Znak", c.znak);
        t.setValue("Data", c.data);
        t.post();
    }
    for (int r = 0; r < t.recordCount(); ++r) {
        const Case& c = cases[static_cast<std::size_t>(r)];
        EXPECT_EQ(t.cell(r, 0), c.id) << r;
        EXPECT_EQ(t.cell(r, 2), c.maly) << r;
        EXPECT_EQ(t.cell(r, 3), c.znak) << r;
        EXPECT_EQ(t.cell(r, 4), c.data) << r;
        EXPECT_EQ(t.cellIsNull(r, 4), core::isNull(c.data)) << r;
    }
}

}  // namespace kv::core
