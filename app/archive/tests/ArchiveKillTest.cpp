// `KV_DSB download` killed at each step of keeping its download (through the test hook
// KV_DSB_TEST_STOP_AT): the archive stays consistent, with the download whole or not at all,
// and the next start keeps its own.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "app/archive/Archive.h"
#include "app/core/ResultTables.h"
#include "app/download/tests/ProgramRun.h"
#include "standin/testsupport/RecordingUi.h"
#include "standin/testsupport/StandinProcess.h"

namespace kv::archive {
namespace {

namespace fs = std::filesystem;

// Returns the first column of the first row as text. A statement that cannot be prepared, or that
// gives no row, leaves "error", so a table that does not exist fails the expectation instead of
// passing as a count of 0.
std::string value(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.string().c_str(), &db);
    sqlite3_stmt* s = nullptr;
    std::string out = "error";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        const auto* t = sqlite3_column_text(s, 0);
        // The text belongs to the statement, so it is copied into the string before the finalize
        // below; a NULL column becomes an empty string.
        out = t ? reinterpret_cast<const char*>(t) : "";
    }
    // The statement goes first, since sqlite3_close refuses to close a connection that still has
    // one. Finalizing null after a failed prepare does nothing.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

class ArchiveKill : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        m_home = kv::test::freshTestHome("kv_archive_kill");
        fs::create_directories(dataFolder());
    }
    void TearDown() override { fs::remove_all(m_home); }

    // The last folder takes its name from the folder of the program under test, here "app", so the
    // tests look in KolVarenta/app below the test home.
    fs::path dataFolder() const { return m_home / "KolVarenta" / fs::path(KV_BINARY_DIR "/app").filename(); }
    fs::path archive() const { return dataFolder() / "Archiwum.sqlite"; }

    // Runs the real program in the test home. An empty stopAt leaves the hook variable out of the
    // environment, so the download runs to its end.
    kv::test::ProgramResult download(const std::string& stopAt) {
        std::vector<std::string> env = kv::test::programEnvironment(m_home);
        env.push_back("KV_DSB_PASSWORD=demo-haslo");
        if (!stopAt.empty()) env.push_back("KV_DSB_TEST_STOP_AT=" + stopAt);
        return kv::test::runProgram(
            {.args = {KV_BINARY_DIR "/app/KV_DSB", "download", "--login", "demo", "--producer", "012345678",
                      "--json", (m_home / "wynik.json").string()},
             .env = std::move(env),
             .folder = m_home});
    }

    fs::path m_home;
};

TEST_P(ArchiveKill, TheArchiveStaysConsistentAndTheNextStartWorks) {
    const std::string step = GetParam();
    kv::test::StandinProcess standin(kv::test::sampleDataFile());
    standin.writeIni(dataFolder() / "KV_DSB.ini");

    const auto killed = download("archive-" + step);
    // A negative code stands for the signal that ended the process. Without this check a run that
    // finished normally would make the expectations below meaningless.
    ASSERT_EQ(killed.exitCode, -SIGKILL) << killed.err;
    const bool committed = step == "committed";
    EXPECT_EQ(value(archive(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(value(archive(), "SELECT count(*) FROM downloads"), committed ? "1" : "0");
    // Looks for animals without their download. When downloads is empty, NOT IN holds for every
    // row, so a single animal left behind by an interrupted keep would be counted.
    EXPECT_EQ(
        value(archive(), "SELECT count(*) FROM animals WHERE download NOT IN (SELECT id FROM downloads)"),
        "0");

    // The same home is used again without the hook, so this run meets the archive just as the
    // killed process left it.
    const auto again = download("");
    ASSERT_EQ(again.exitCode, 0) << again.err;
    kv::test::RecordingUi ui;
    auto opened = Archive::open(archive(), ui);
    const auto kept = opened->list();
    // A kill after the commit leaves one download and the second run adds another, which makes 2;
    // after a kill at an earlier step only the second run's is there.
    ASSERT_EQ(kept.size(), committed ? 2u : 1u);
    for (const auto& k : kept) {
        core::ResultTables tables;
        opened->load(k.id, tables);
        EXPECT_EQ(tables.mdRZ(0).recordCount(), k.animals);
        // Rules out a table and a summary that agree only because both are empty.
        EXPECT_GT(k.animals, 0);
    }
    EXPECT_TRUE(ui.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Steps, ArchiveKill, ::testing::Values("download", "animals", "groups", "committed"));

}  // namespace
}  // namespace kv::archive
