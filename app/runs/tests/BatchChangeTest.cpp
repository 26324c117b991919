// The batch summary's "zmiana od poprzedniego pobrania", over the archive in the data folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

#include "app/download/tests/RecordingView.h"
#include "app/runs/BatchRun.h"
#include "dialogs/core/KntrhList.h"
#include "framework/core/AppPaths.h"
#include "outputs/xls/tests/XlsReadBack.h"
#include "standin/testsupport/RecordingUi.h"
#include "standin/testsupport/RegistryData.h"
#include "standin/testsupport/StandinProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace kv;
using kv::test::AnimalSpec;
using kv::test::RegistryData;

// Supplies the one thing these tests need from an observer, a view for the downloads to report to;
// nothing reads back what it records.
class QuietObserver final : public runs::BatchObserver {
  public:
    download::DownloadView& view() override { return m_view; }

  private:
    download::test::RecordingView m_view;
};

// Each test gets its own data folder, so its first batch finds no earlier download to compare
// with, while later batches in the same test find those before them.
class BatchChange : public ::testing::Test {
  protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("kv_batch_change_" + std::to_string(std::random_device{}()));
        fs::create_directories(m_root / "exe");
        PathEnvironment env;
        env.dataRoot = m_root / "data";
        env.tempRoot = m_root / "tmp";
        fs::create_directories(env.tempRoot);
        GetPaths(m_root / "exe" / "KV_DSB", env);
        RequireDataFolder();
    }
    void TearDown() override {
        m_standin.reset();
        fs::remove_all(m_root);
    }

    void serve(RegistryData& data) {
        // The old process must end before the new one is built: the assignment alone would
        // construct the new one first and have both running for a moment.
        m_standin.reset();
        m_standin =
            std::make_unique<kv::test::StandinProcess>(nlohmann::ordered_json::parse(data.doc().dump()));
        m_standin->writeIni(ProgramIni());
    }

    // Runs the batch over the list and gives each producer's column, in the list's order.
    std::vector<nlohmann::json> changeColumn(const std::string& folder) {
        // The list is read back from the settings, so it holds only what the test stored there
        // through its own list beforehand.
        kv::test::RecordingUi silent;
        dialogs::KntrhList list = dialogs::KntrhList::fromSettings();
        runs::BatchRequest request;
        request.producers = runs::batchProducers(list, {}, silent);
        // The same fixed day for every run keeps ages equal, so a difference can come only from
        // the registry data.
        request.stateDate = request.welfareDate = request.today = EncodeDate(2023, 5, 15);
        request.switches = {true, true, true};
        request.folder = m_root / folder;
        fs::create_directories(request.folder);
        QuietObserver observer;
        const runs::BatchResult result = runs::runBatch(request, observer);
        const nlohmann::json book = kv::test::readWorkbook(result.summary);
        std::vector<nlohmann::json> out;
        // An unreadable summary gives an empty column, which fails the caller's comparison instead
        // of indexing into null.
        if (book.is_null()) return out;
        const auto& rows = book["sheets"][0]["rows"];
        EXPECT_EQ(rows[0][6]["v"], "zmiana od poprzedniego pobrania");
        for (size_t r = 1; r < rows.size(); ++r) out.push_back(rows[r][6]["v"]);
        return out;
    }

    fs::path m_root;
    std::unique_ptr<kv::test::StandinProcess> m_standin;
};

// Blank on the first run and for a producer whose download failed; then "bez zmian" against the
// same registry data, and the animals that came, left and changed once the registry differs.
TEST_F(BatchChange, ColumnAgainstThePreviousKeptDownload) {
    const AnimalSpec cow{"PL101", "2018-01-01", "XX", "ML", "ML"};
    const AnimalSpec redirected{"PL102", "2018-02-01", "XX", "ML", "ML"};
    const AnimalSpec calf{"PL103", "2023-03-01", "XY", "MI", "OP"};
    const AnimalSpec leaving{"PL104", "2019-01-01", "XX", "ML", "ML"};
    RegistryData before;
    before.herd("001", {cow, redirected, calf}).herd("002", {leaving});
    AnimalSpec older = calf;
    // On 2023-05-15 this makes the calf over twelve months old instead of two; type and direction
    // stay as they were.
    older.born = "2022-05-01";
    AnimalSpec meat = redirected;
    meat.type = meat.direction = "MI";
    RegistryData after;
    after.herd("001", {cow, meat, older}).herd("002", {{"PL105", "2020-01-01", "XX", "ML", "ML"}});

    kv::test::RecordingUi silent;
    dialogs::KntrhList list = dialogs::KntrhList::fromSettings();
    list.add({"Alfa", kv::test::Login, kv::test::Password, kv::test::Producer, {}}, silent);
    // Same producer number as Alfa but a wrong password: the column must stay blank even though a
    // download of that number is kept.
    list.add({"Beta", kv::test::Login, "zle-haslo", kv::test::Producer, {}}, silent);

    using nlohmann::json;
    serve(before);
    EXPECT_EQ(changeColumn("first"), (std::vector<json>{"", ""}));
    EXPECT_EQ(changeColumn("again"), (std::vector<json>{"bez zmian", ""}));
    serve(after);
    // PL105 came and PL104 left, giving +1 −1. PL102 and PL103 change group, but only PL102
    // changes direction, from ML to MI; PL101 is the same in both and counts nowhere.
    EXPECT_EQ(changeColumn("changed"),
              (std::vector<json>{"+1 \u22121, zmiana grupy: 2, zmiana kierunku: 1", ""}));
}

}  // namespace
