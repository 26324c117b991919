/*
 * Checks the workbook that compares two kept downloads of a producer: its file name, its four
 * sheets and its refusal of lists too long for a sheet. The sheets are written to a temporary
 * folder, read back through a separate reader as JSON and compared cell by cell with expected
 * values built by T and N. The summaries carry only a producer and a time, since the comparison
 * itself is handed over ready-made.
 */
#include <gtest/gtest.h>

#include "framework/core/Errors.h"
#include "outputs/xls/ComparisonWorkbook.h"
#include "outputs/xls/XlsWorkbook.h"
#include "outputs/xls/tests/XlsReadBack.h"

namespace kv {
namespace {

using nlohmann::json;
using test::readWorkbook;
using test::TempFolder;

// A text cell. Kind and value are compared together, so "26" as text differs from the number 26.
json T(const std::string& s) {
    return {{"k", "text"}, {"v", s}};
}
json N(double v) {
    return {{"k", "number"}, {"v", v}};
}

// The sheet's cells as kind and value, trailing empty cells of a row left out.
json cellsOf(const json& sheet) {
    // Only the end of a row is trimmed. An empty cell between filled ones stays, such as the
    // missing first count of group 35.
    json rows = json::array();
    for (const auto& r : sheet["rows"]) {
        json row = json::array();
        for (const auto& c : r) row.push_back({{"k", c["k"]}, {"v", c["v"]}});
        while (!row.empty() && (row.back()["k"] == "empty" || row.back()["k"] == "blank"))
            row.erase(row.size() - 1);
        rows.push_back(row);
    }
    return rows;
}

// Sets just the producer and the download time; the other fields keep their defaults.
archive::KeptSummary kept(const std::string& producer, TDateTime at) {
    archive::KeptSummary s;
    s.producer = producer;
    s.downloadedAt = at;
    return s;
}

TEST(ComparisonWorkbook, FileNameNamesProducerAndBothTimes) {
    // A TDateTime is a day number plus a fraction of a day, so date and time are simply added. The
    // name writes 08:05:09 as 08_05_09, as a colon is not allowed in Windows file names.
    const TDateTime t1 = EncodeDate(2026, 3, 1) + EncodeTime(8, 5, 9, 0);
    const TDateTime t2 = EncodeDate(2026, 4, 12) + EncodeTime(17, 30, 0, 0);
    // In the second pair below the second summary has no producer, so the number in the name comes
    // from the first.
    EXPECT_EQ(xls::comparisonFileName(kept("068829017", t1), kept("068829017", t2)),
              "Porównanie-068829017 2026-03-01 08_05_09 2026-04-12 17_30_00.XLS");
    // Nothing typed can leave the folder or make an invalid name.
    EXPECT_EQ(xls::comparisonFileName(kept("../06/88:29*017", t1), kept("", t2)),
              "Porównanie-068829017 2026-03-01 08_05_09 2026-04-12 17_30_00.XLS");
}

TEST(ComparisonWorkbook, SheetsReadBackByAnIndependentReader) {
    archive::Comparison c;
    c.came = {{"PL005", "001", "26", "Cielęta", "OP", "OP"}};
    c.left = {{"PL003", "002", "32", "Jałówki od 6 do 19", "MI", "ML"},
              {"PL009", "002", "34", "Krowy", "MI", "ML"}};
    c.changed = {{{"PL002", "001", "26", "Cielęta", "OP", "OP"}, {"PL002", "003", "35", "Byki", "OP", "MI"}}};
    // The last two values are the counts before and after, and either may be missing. A missing
    // count leaves its cell empty but enters the difference as 0: none and 1 give 1, 4 and none
    // give -4.
    c.groups = {{34, "Krowy", "24 > Wiek", 2, 3},
                {35, "Byki", "6 > Wiek <= 24", std::nullopt, 1},
                {11, "  - waga <= 150 kg", "Wiek <= 3", 4, std::nullopt}};
    const auto first = kept("068829017", EncodeDate(2026, 3, 1) + EncodeTime(8, 5, 9, 0));
    const auto second = kept("068829017", EncodeDate(2026, 4, 12) + EncodeTime(17, 30, 0, 0));

    TempFolder dir;
    const auto file = dir.path() / xls::comparisonFileName(first, second);
    xls::writeComparisonWorkbook(file, first, second, c);
    const json book = readWorkbook(file);
    ASSERT_FALSE(book.is_null());
    ASSERT_EQ(book["sheets"].size(), 4u);

    const json groups = json::array({
        {T("ID"), T("Grupa"), T("Zakres wieku"), T("2026-03-01 08:05:09"), T("2026-04-12 17:30:00"),
         T("Różnica")},
        {N(34), T("Krowy"), T("24 > Wiek"), N(2), N(3), N(1)},
        {N(35), T("Byki"), T("6 > Wiek <= 24"), {{"k", "empty"}, {"v", ""}}, N(1), N(1)},
        {N(11), T("  - waga <= 150 kg"), T("Wiek <= 3"), N(4), {{"k", "empty"}, {"v", ""}}, N(-4)},
    });
    const json animalHeader = {T("Numer identyfikacyjny"), T("Stado"),        T("Grupa"),
                               T("Rozpatrzono"),           T("Typ użytkowy"), T("Kierunek użytkowania")};
    const json came =
        json::array({animalHeader, {T("PL005"), T("001"), T("26"), T("Cielęta"), T("OP"), T("OP")}});
    const json left = json::array({animalHeader,
                                   {T("PL003"), T("002"), T("32"), T("Jałówki od 6 do 19"), T("MI"), T("ML")},
                                   {T("PL009"), T("002"), T("34"), T("Krowy"), T("MI"), T("ML")}});
    // A changed animal has one herd column, which shows the later herd: PL002 went from 001 to 003
    // and stands under 003.
    const json changes = json::array({
        {T("Numer identyfikacyjny"), T("Stado"), T("Grupa przed"), T("Grupa po"), T("Rozpatrzono przed"),
         T("Rozpatrzono po"), T("Typ użytkowy przed"), T("Typ użytkowy po"), T("Kierunek użytkowania przed"),
         T("Kierunek użytkowania po")},
        {T("PL002"), T("003"), T("26"), T("35"), T("Cielęta"), T("Byki"), T("OP"), T("OP"), T("OP"), T("MI")},
    });
    // The sheets in the order they must have in the book.
    const std::pair<const char*, json> expected[] = {
        {"Grupy", groups}, {"Przybyłe", came}, {"Ubyłe", left}, {"Zmiany", changes}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(book["sheets"][i]["name"], expected[i].first);
        EXPECT_EQ(cellsOf(book["sheets"][i]), expected[i].second) << expected[i].first;
    }
}

// More animals than a sheet holds: a clear error and no file, rather than a cut list.
TEST(ComparisonWorkbook, TooManyRowsForASheetIsRefused) {
    archive::Comparison c;
    // The animals alone would fill the sheet; the header row makes it 65536 + 1 = 65537.
    c.left.resize(xls::XlsSheet::kMaxRows, archive::ComparedAnimal{"PL1", "001", "", "", "", ""});
    TempFolder dir;
    const auto file = dir.path() / "Porównanie.XLS";
    try {
        xls::writeComparisonWorkbook(file, kept("1", EncodeDate(2026, 3, 1)),
                                     kept("1", EncodeDate(2026, 4, 1)), c);
        // Reached only when nothing was thrown. The try block is used because the text of the
        // error is checked too.
        ADD_FAILURE() << "written";
    } catch (const KvError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "arkusz \"Ubyłe\" miałby 65537 wierszy, a arkusz XLS mieści najwyżej 65536");
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace kv
