// The comparison of tables as live downloads from the stand-in leave them.

#include <gtest/gtest.h>

#include "app/archive/Compare.h"
#include "app/download/tests/DownloadFixture.h"

namespace kv {
namespace {

using download::test::AnimalSpec;
using download::test::DownloadRun;
using download::test::RegistryData;

std::vector<std::string> numbers(const std::vector<archive::ComparedAnimal>& animals) {
    std::vector<std::string> out;
    for (const auto& a : animals) out.push_back(a.numer);
    return out;
}

// Runs a complete download in its constructor, so that an object of this type holds filled tables.
// The outcome is checked with EXPECT because the fatal ASSERT macros return from the function and
// cannot be used in a constructor.
struct Downloaded {
    explicit Downloaded(RegistryData& data) : run(data.doc()) {
        download::DownloadInput in = run.input();
        // The same switches for each download, so that differences in the groups come from the
        // animals alone.
        in.switches = {true, true, true};
        EXPECT_EQ(run.run(in), download::DownloadOutcome::Completed);
    }
    DownloadRun run;
};

TEST(CompareDownloads, SameRegistryDataNoChangeThenOneInOneOutOneMovedOneRedirected) {
    const AnimalSpec cow{"PL101", "2018-01-01", "XX", "ML", "ML"};
    const AnimalSpec redirected{"PL102", "2018-02-01", "XX", "ML", "ML"};
    const AnimalSpec calf{"PL103", "2023-03-01", "XY", "MI", "OP"};
    const AnimalSpec leaving{"PL104", "2019-01-01", "XX", "ML", "ML"};
    RegistryData before;
    before.herd("001", {cow, redirected, calf}).herd("002", {leaving});
    RegistryData after;
    AnimalSpec older = calf;
    // The calf keeps its number and usage, but is born ten months earlier, on 2022-05-01 instead
    // of 2023-03-01. Its age alone moves it to another group.
    older.born = "2022-05-01";
    AnimalSpec meat = redirected;
    meat.type = meat.direction = "MI";
    after.herd("001", {cow, meat, older}).herd("002", {{"PL105", "2020-01-01", "XX", "ML", "ML"}});

    // The first two are separate runs over the same data, so the comparison without changes does
    // not merely hold tables against themselves.
    const Downloaded first(before), again(before), second(after);

    const archive::Comparison same = archive::compare(first.run.tables, again.run.tables);
    EXPECT_TRUE(same.same()) << archive::changeText(same);
    EXPECT_EQ(archive::changeText(same), "bez zmian");
    // The group rows are listed even when none of them differs.
    EXPECT_FALSE(same.groups.empty());

    const archive::Comparison c = archive::compare(first.run.tables, second.run.tables);
    EXPECT_EQ(numbers(c.came), std::vector<std::string>{"PL105"});
    EXPECT_EQ(numbers(c.left), std::vector<std::string>{"PL104"});
    ASSERT_EQ(c.came.size(), 1u);
    EXPECT_EQ(c.came[0].stado, "002");
    EXPECT_FALSE(c.came[0].grupa.empty());

    // PL102 stands before PL103 in the later download's herd 001, and the changes follow that
    // order.
    ASSERT_EQ(c.changed.size(), 2u);
    const archive::AnimalChange& usage = c.changed[0];
    const archive::AnimalChange& moved = c.changed[1];
    EXPECT_EQ(usage.after.numer, "PL102");
    EXPECT_TRUE(usage.usageChanged());
    EXPECT_NE(usage.before.typ, usage.after.typ);
    EXPECT_EQ(moved.after.numer, "PL103");
    EXPECT_TRUE(moved.groupChanged());
    EXPECT_FALSE(moved.usageChanged());

    // Every animal counts into one head row, so the head rows' differences add up to the
    // animals that came less those that left, and a move shows on both its rows.
    int headSum = 0, rowsChanged = 0;
    for (const auto& g : c.groups) {
        // rfind with position 0 tests whether the name starts with "  - ". Such sub-rows are left
        // out, because their animals are already counted in a head row.
        if (g.gt.rfind("  - ", 0) != 0) headSum += g.difference();
        rowsChanged += g.difference() != 0;
    }
    // One animal came and one left, so the sum is 1 - 1 = 0; the two that changed cancel
    // themselves out.
    EXPECT_EQ(headSum, 0);
    EXPECT_GE(rowsChanged, 2);
    EXPECT_FALSE(c.same());
}

}  // namespace
}  // namespace kv
