#include <gtest/gtest.h>

#include "outputs/xls/BatchSummary.h"
#include "outputs/xls/tests/XlsReadBack.h"

namespace kv {
namespace {

using nlohmann::json;

// The change since the previous kept download stands beside the animals; a producer without an
// earlier download, or one whose download failed, leaves the cell blank.
TEST(BatchSummary, ChangeSincePreviousDownloadColumn) {
    const std::vector<xls::SummaryGroup> groups{{34, "34 Krowy"}};
    std::vector<xls::SummaryRow> rows(3);
    rows[0] = {
        1, "Alfa", "111111111", "OK", 1, 4, {{34, 2}}, {}, "+1 \u22120, zmiana grupy: 2, zmiana kierunku: 0"};
    rows[1] = {2, "Beta", "222222222", "OK", 1, 3, {{34, 1}}, {}, ""};
    rows[2] = {3, "Gamma", "333333333", "Brak autoryzacji", std::nullopt, std::nullopt, {}, {}, ""};
    test::TempFolder dir;
    const auto file = dir.path() / "Zestawienie.XLS";
    xls::writeSummaryWorkbook(file, groups, rows);

    const json book = test::readWorkbook(file);
    ASSERT_FALSE(book.is_null());
    const json& cells = book["sheets"][0]["rows"];
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0][6]["v"], "zmiana od poprzedniego pobrania");
    EXPECT_EQ(cells[0][7]["v"], "34 Krowy");
    EXPECT_EQ(cells[1][6]["v"], "+1 \u22120, zmiana grupy: 2, zmiana kierunku: 0");
    EXPECT_EQ(cells[1][7]["v"], 2.0);
    for (size_t r : {2u, 3u}) {
        EXPECT_NE(cells[r][6]["k"], "text") << r;
        EXPECT_EQ(cells[r][6]["v"], "") << r;
    }
    EXPECT_EQ(cells[2][7]["v"], 1.0);
}

}  // namespace
}  // namespace kv
