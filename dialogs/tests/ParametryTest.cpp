/*
 * Exercises the reading, writing and resetting of age limits and the CSV folder kept in an ini
 * file, along with the rounding rule and the table that maps form rows to limits. The fixture
 * gives a test its own folder, and the ini file in it does not exist until a test writes one.
 * Tests that write open the path again through a second IniFile, so their checks see what reached
 * the disk and not what the first object holds in memory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "dialogs/core/Parametry.h"
#include "framework/core/IniFile.h"

namespace fs = std::filesystem;

namespace {

class ParametryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and process id keep test processes running side by side out of each
        // other's folder. An id can be reused, so leftovers are removed before the folder is
        // created.
        folder = fs::temp_directory_path() /
                 ("kv_param_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        iniPath = folder / "KV_DSB.ini";
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
    fs::path iniPath;
    // The trailing slash matters: one case of the CSV test cuts it off to get the same folder
    // without a delimiter.
    const std::string exportFolder = "/home/u/.local/share/Zilk/KV_DSB/EXPORT/";
};

TEST_F(ParametryTest, WithoutAFileTheDefaultsAndTheExportFolderAreRead) {
    kv::IniFile ini(iniPath);
    const kv::dialogs::ParamValues v = kv::dialogs::ReadParam(ini, exportFolder);
    for (std::size_t i = 0; i < kv::dialogs::WiekLimitCount; ++i)
        EXPECT_EQ(v.limits[i], kv::dialogs::wiekLimits()[i].def) << i;
    // The loop compares the result with the table's own defaults, so it would pass with a wrong
    // table. These two literals pin the table itself.
    EXPECT_EQ(v.limits[kv::dialogs::wiekLimitIndex("DobrKrowMamekGrp_Cieleta_Od_150KG_Do_220KG_Wiek_Do")], 5);
    EXPECT_EQ(v.limits[kv::dialogs::wiekLimitIndex("BydloOpasoweGrp_Ponad_450KG_Wiek_Od")], 10);
    EXPECT_EQ(v.csvFolder, exportFolder);
    // Reading alone must not create the file.
    EXPECT_FALSE(fs::exists(iniPath));
}

TEST_F(ParametryTest, StoredValuesAreReadAndBadOnesGiveTheDefault) {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before IniFile opens the path.
    std::ofstream(iniPath)
        << "[WIEK]\r\nCieletaGrp_Do_150KG_Wiek_Do=7\r\nCieletaGrp_Ponad_220KG_Wiek_Od=abc\r\n"
           "[PATHS]\r\nCSV=/tmp/csv/\r\n";
    kv::IniFile ini(iniPath);
    const kv::dialogs::ParamValues v = kv::dialogs::ReadParam(ini, exportFolder);
    EXPECT_EQ(v.limits[kv::dialogs::wiekLimitIndex("CieletaGrp_Do_150KG_Wiek_Do")], 7);
    // The stored text "abc" is no number, so the limit falls back to its default of 5.
    EXPECT_EQ(v.limits[kv::dialogs::wiekLimitIndex("CieletaGrp_Ponad_220KG_Wiek_Od")], 5);
    EXPECT_EQ(v.csvFolder, "/tmp/csv/");
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    // Exact halves go to the even side, so 2.5 gives 2 and 3.5 gives 4, while 2.4999 and 2.5001
    // round normally. Values beyond the int range stop at its ends, and NaN gives 0.
    const std::pair<double, int> cases[] = {
        {2.5, 2},    {3.5, 4}, {0.5, 0},           {-2.5, -2},           {-3.5, -4},        {2.4999, 2},
        {2.5001, 3}, {7.0, 7}, {1e12, 2147483647}, {-1e12, -2147483648}, {std::nan(""), 0},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(kv::dialogs::roundHalfEven(in), out) << in;
}

TEST_F(ParametryTest, WriteStoresRoundedIntegers) {
    kv::IniFile ini(iniPath);
    kv::dialogs::ParamValues v = kv::dialogs::ReadParam(ini, exportFolder);
    // The pair tells the rounding modes apart: half to even stores 6 and 8, half up would store 7
    // and 8, and truncation 6 and 7.
    v.limits[0] = 6.5;
    v.limits[1] = 7.5;
    kv::dialogs::WriteParam(ini, v, exportFolder);
    kv::IniFile again(iniPath);
    EXPECT_EQ(again.readString("WIEK", kv::dialogs::wiekLimits()[0].key), "6");
    EXPECT_EQ(again.readString("WIEK", kv::dialogs::wiekLimits()[1].key), "8");
    // Limits left at their defaults are written too, not just the two changed ones.
    EXPECT_EQ(again.sectionKeys("WIEK").size(), kv::dialogs::WiekLimitCount);
    // The folder still equals the export folder it was read as, so no key is stored for it.
    EXPECT_FALSE(again.valueExists("PATHS", "CSV"));
}

TEST_F(ParametryTest, CsvFolderIsStoredWithADelimiterOrRemovedWhenItIsTheExportFolder) {
    struct Case {
        std::string before;  // key "CSV" before, empty for none
        std::string chosen;
        std::optional<std::string> stored;
    };
    // The "/old/" cases start with a stored key, which shows that choosing the export folder
    // deletes the key and does not merely skip writing it. The export folder counts as the same
    // with or without its last slash.
    const Case cases[] = {
        {"", "/data/csv", "/data/csv/"},
        {"", "/data/csv/", "/data/csv/"},
        {"/old/", exportFolder, std::nullopt},
        {"/old/", exportFolder.substr(0, exportFolder.size() - 1), std::nullopt},
        // Case-sensitive comparison: another folder on this system.
        {"", "/home/u/.local/share/Zilk/KV_DSB/export/", "/home/u/.local/share/Zilk/KV_DSB/export/"},
    };
    for (const Case& c : cases) {
        // Without this a key written by the previous case would carry over into the next one.
        fs::remove(iniPath);
        kv::IniFile ini(iniPath);
        if (!c.before.empty()) ini.writeString("PATHS", "CSV", c.before);
        kv::dialogs::ParamValues v = kv::dialogs::ReadParam(ini, exportFolder);
        v.csvFolder = c.chosen;
        kv::dialogs::WriteParam(ini, v, exportFolder);
        kv::IniFile again(iniPath);
        if (c.stored) {
            EXPECT_EQ(again.readString("PATHS", "CSV"), *c.stored) << c.chosen;
        } else {
            EXPECT_FALSE(again.valueExists("PATHS", "CSV")) << c.chosen;
            EXPECT_EQ(kv::dialogs::ReadParam(again, exportFolder).csvFolder, exportFolder);
        }
    }
}

TEST_F(ParametryTest, RestoreErasesOnlySectionWiek) {
    kv::IniFile ini(iniPath);
    kv::dialogs::ParamValues v = kv::dialogs::ReadParam(ini, exportFolder);
    // 12 differs from the default 5 expected below, so a reset that did nothing would be noticed.
    v.limits.fill(12);
    v.csvFolder = "/csv/";
    kv::dialogs::WriteParam(ini, v, exportFolder);
    kv::dialogs::RestoreDefaultParams(ini);
    kv::IniFile again(iniPath);
    EXPECT_FALSE(again.sectionExists("WIEK"));
    EXPECT_EQ(again.readString("PATHS", "CSV"), "/csv/");
    EXPECT_EQ(kv::dialogs::ReadParam(again, exportFolder).limits[3], 5);
}

TEST(ParamRows, EveryKeyHasExactlyOneField) {
    // A multiset keeps duplicates, so a limit used by two fields shows up as a count of 2.
    std::multiset<int> used;
    int readOnly = 0;
    for (const kv::dialogs::ParamRow& r : kv::dialogs::paramRows()) {
        for (int f : {r.lower, r.upper}) {
            // Zero and above are limit indices; negative values are markers, of which ReadOnly is
            // the lowest allowed.
            if (f >= 0) used.insert(f);
            if (f == kv::dialogs::ParamRow::ReadOnly) ++readOnly;
            EXPECT_GE(f, kv::dialogs::ParamRow::ReadOnly) << r.text;
        }
    }
    EXPECT_EQ(readOnly, 1);
    // The total together with a count of one for each index proves that no limit is left out,
    // repeated or out of range.
    ASSERT_EQ(used.size(), kv::dialogs::WiekLimitCount);
    for (int i = 0; i < static_cast<int>(kv::dialogs::WiekLimitCount); ++i) EXPECT_EQ(used.count(i), 1u) << i;
    // The blocks: 8 rows of young stock, 4 of suckler cows, 5 of fattening.
    int blocks[3] = {};
    for (const kv::dialogs::ParamRow& r : kv::dialogs::paramRows()) ++blocks[r.block];
    EXPECT_EQ(blocks[0], 8);
    EXPECT_EQ(blocks[1], 4);
    EXPECT_EQ(blocks[2], 5);
}

}  // namespace
