// What `KV_DSB history` prints of kept downloads made by hand: the keys scripts read, the
// missing values, and text columns that line up with Polish names.

#include <gtest/gtest.h>

#include <sstream>

#include "app/cli/HistoryFormat.h"
#include "framework/core/Utf8.h"

namespace kv::cli {
namespace {

using nlohmann::ordered_json;

// The summary the tests share. It sets fixed dates and one practice switch and leaves the welfare
// date unset. Group 1 has an Ilosc but no IloscPom and group 2 the reverse, so both kinds of
// missing count are covered.
archive::KeptSummary summary(archive::KeptId id, const std::string& name) {
    archive::KeptSummary s;
    s.id = id;
    s.producer = "123456789";
    s.name = name;
    s.stateDate = EncodeDate(2026, 12, 15);
    s.downloadedAt = EncodeDate(2026, 12, 16) + EncodeTime(8, 5, 9, 0);
    s.switches.dobrOpasow = true;
    s.herds = 2;
    s.animals = 5;
    s.groups = {{1, "Cielęta", "do 6 m-cy", 3, std::nullopt}, {2, "Opasy", "od 6 m-cy", std::nullopt, 2}};
    return s;
}

TEST(HistoryFormat, SummaryJsonHasItsKeysAndNullsForWhatIsMissing) {
    const ordered_json j = keptSummaryJson(summary(7, "Jan"));
    // The keys are gathered in the order they were written, so a reordered key fails the test just
    // as a missing one does.
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "producer", "name", "stateDate", "welfareDate",
                                              "downloadedAt", "practices", "herds", "animals", "groups"}));
    EXPECT_EQ(j["stateDate"], "2026-12-15");
    EXPECT_TRUE(j["welfareDate"].is_null());
    EXPECT_EQ(j["downloadedAt"], "2026-12-16 08:05:09");
    EXPECT_EQ(j["practices"], ordered_json({"fattening"}));
    // Key order counts here too, because ordered_json keeps its members as a sequence.
    EXPECT_EQ(j["groups"][0], ordered_json({{"ID", 1},
                                            {"GT", "Cielęta"},
                                            {"ZakresWieku", "do 6 m-cy"},
                                            {"Ilosc", 3},
                                            {"IloscPom", nullptr}}));
    EXPECT_TRUE(j["groups"][1]["Ilosc"].is_null());
    // With no downloads the result is an empty array, not null, so a script can loop over it
    // unconditionally.
    EXPECT_EQ(keptListJson({}), ordered_json::array());
}

TEST(HistoryFormat, ListColumnsLineUpByCharacters) {
    // "Żółć Łąka" has 9 characters but 15 bytes, and the ids 12 and 3 differ in width, so padding
    // counted in bytes would shift a column.
    const std::string text = keptListText({summary(12, "Żółć Łąka"), summary(3, "Jan")});
    std::istringstream in(text);
    std::vector<std::size_t> nameColumn;
    for (std::string line; std::getline(in, line);) {
        // The header is found by its title. In a data row the name follows the last pair of
        // spaces, so the single space inside a name does no harm.
        const auto name = line.find("Nazwa") != std::string::npos ? line.find("Nazwa") : line.rfind("  ") + 2;
        // find() gives a byte offset; measuring the text before it in characters gives the column
        // a reader sees.
        nameColumn.push_back(utf8Length(line.substr(0, name)));
    }
    // One header line and two rows. The check must stop the test, since the lines below index into
    // the vector.
    ASSERT_EQ(nameColumn.size(), 3u) << text;
    EXPECT_EQ(nameColumn[0], nameColumn[1]) << text;
    EXPECT_EQ(nameColumn[1], nameColumn[2]) << text;
    EXPECT_NE(text.find("2026-12-16 08:05:09"), std::string::npos);
}

TEST(HistoryFormat, ComparisonReadOut) {
    archive::Comparison c;
    EXPECT_NE(comparisonText(summary(1, "Jan"), summary(2, "Jan"), c).find("Bez zmian"), std::string::npos);

    c.came.push_back({"PL004", "001", "G1", "Cielęta", "ML", "ML"});
    // A before and after pair: the group goes from G1 to G2 and the use from ML to MI, which gives
    // both arrows expected below.
    c.changed.push_back({{"PL002", "001", "G1", "", "ML", "ML"}, {"PL002", "001", "G2", "", "ML", "MI"}});
    // The count falls from 3 to 2, hence the -1 in the text and in the JSON.
    c.groups.push_back({1, "Cielęta", "do 6 m-cy", 3, 2});
    const std::string text = comparisonText(summary(1, "Jan"), summary(2, "Jan"), c);
    for (const char* part :
         {"Przybyłe: 1", "PL004", "Ubyłe: 0", "Zmiany: 1", "grupa G1 → G2", "ML/ML → ML/MI", "-1"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;

    const ordered_json j = comparisonJson(summary(1, "Jan"), summary(2, "Jan"), c);
    EXPECT_FALSE(j["same"].get<bool>());
    EXPECT_FALSE(j["first"].contains("groups"));
    EXPECT_EQ(j["changed"][0]["groupChanged"], true);
    EXPECT_EQ(j["changed"][0]["after"]["KierunekUzytkowania"], "MI");
    EXPECT_EQ(j["groups"][0]["difference"], -1);
}

}  // namespace
}  // namespace kv::cli
