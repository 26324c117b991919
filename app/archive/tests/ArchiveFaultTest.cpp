// The archive is never in the way of a download: a damaged file, a full disk, another writer,
// an old schema; and it looks after itself (the weekly copy, the retention).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/archive/Archive.h"
#include "app/download/tests/DownloadFixture.h"
#include "app/runs/KeptRuns.h"
#include "app/session/HerdSession.h"
#include "framework/tests/TempDir.h"
#include "standin/testsupport/RecordingUi.h"

namespace kv::archive {
namespace {

using kv::test::RecordingUi;
using kv::test::RegistryData;
using kv::test::TempDir;

// A raw connection of the test's own, as another program (or an older one) has it.
class RawDb {
  public:
    explicit RawDb(const std::filesystem::path& file) {
        sqlite3_open(utf8FromPath(file).c_str(), &m_db);
        // Waits up to ten seconds for a lock, so that a check made while an archive is writing
        // does not fail at once.
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~RawDb() { sqlite3_close(m_db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    int exec(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }
    // Gives the first column of the first row as text, "" for NULL, and "error" when the statement
    // does not compile or has no row, so a failed query shows up in the comparison that uses it.
    std::string value(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        std::string out = "error";
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(s, 0);
            out = t ? reinterpret_cast<const char*>(t) : "";
        }
        sqlite3_finalize(s);
        return out;
    }

  private:
    sqlite3* m_db = nullptr;
};

// One real download in a session, to be kept again and again.
class Fault : public ::testing::Test {
  protected:
    // Runs once per test, so each test starts with its own directory and a finished download in
    // the session's tables.
    Fault() : session(standin.settings()) {
        session.bind(view);
        download::DownloadInput in;
        in.login = kv::test::Login;
        in.password = kv::test::Password;
        in.producer = kv::test::Producer;
        in.today = download::test::day("2023-05-15");
        session.download().run(in);
    }
    // Two animals in one herd: a kept download therefore adds two rows to the animals table, which
    // the tests use to compute the expected counts.
    static RegistryData data() {
        RegistryData d;
        d.herd("001", {{"PL001", "2020-01-01"}, {"PL002", "2023-04-01", "XY", "MI", "OP"}});
        return d;
    }
    // Keeps the session's present tables as a completed download and returns its id, or 0 when
    // nothing was kept. The same data may be kept repeatedly; each success is a new download.
    KeptId keep(UserInterface& ui, const ArchiveSettings& settings = {}) {
        return runs::keepDownload(session, view.messages, download::DownloadOutcome::Completed, ui, file(),
                                  settings);
    }
    std::filesystem::path file() const { return dir / "Archiwum.sqlite"; }
    // Counts only the database files: a journal moved along ends in ".sqlite-wal", which is a
    // different extension, and so does not raise the number.
    std::vector<std::filesystem::path> movedAside() const {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (utf8FromPath(e.path().filename()).rfind("Archiwum-uszkodzone-", 0) == 0 &&
                e.path().extension() == ".sqlite")
                out.push_back(e.path());
        return out;
    }
    // Opens the archive anew with a RecordingUi of its own, so that messages from this opening do
    // not mix with those the test counts. Opening also does the copy and retention work, here with
    // default settings.
    std::size_t kept() {
        RecordingUi ui;
        return Archive::open(file(), ui)->list().size();
    }

    TempDir dir;
    kv::test::StandinProcess standin{nlohmann::ordered_json::parse(data().doc().dump())};
    session::HerdSession session;
    download::test::RecordingView view;
};

// Whatever the damage, keeping must succeed with a single message, the old file must survive byte
// for byte under another name, and the new archive must hold just the new download.
TEST_F(Fault, DamagedArchiveIsMovedAsideAndTheDownloadKeptInANewOne) {
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> damage;
    } cases[] = {
        {"not a database, with a journal",
         [](const auto& f) {
             kv::test::writeBytes(f, std::string(5000, 'x'));
             // The journal has to move with its database: left behind, it would lie beside the new
             // file of the same name.
             kv::test::writeBytes(pathFromUtf8(utf8FromPath(f) + "-wal"), std::string(100, 'w'));
         }},
        {"truncated",
         [](const auto& f) { std::filesystem::resize_file(f, std::filesystem::file_size(f) / 2); }},
        {"newer schema",
         [](const auto& f) {
             RawDb db(f);
             // Nothing is broken in this file, but its version is beyond the 2 that
             // SchemaOneFileIsMigrated expects, so it is set aside in the same way as a damaged
             // one.
             db.exec("UPDATE schema_version SET version = 99");
         }},
        {"header of a database, pages of nothing",
         [](const auto& f) {
             std::string bytes = kv::test::readBytes(f);
             // The first 100 bytes are SQLite's file header and stay whole; the b-tree of the
             // first page starts right after. Byte 100 becomes 700 mod 256 = 188, which is no
             // valid page type, so the file looks like a database until its schema is read.
             for (std::size_t i = 100; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
             kv::test::writeBytes(f, bytes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so files set aside by the case before must go, or
        // movedAside() would find more than one.
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        {
            RecordingUi ui;
            ASSERT_NE(keep(ui), 0);
            // With two downloads in the old file, the single one counted at the end can only come
            // from a fresh archive.
            ASSERT_NE(keep(ui), 0);
        }
        c.damage(file());
        const std::string damaged = kv::test::readBytes(file());
        const auto journal = pathFromUtf8(utf8FromPath(file()) + "-wal");
        // Noted before the next keep, which moves the journal away.
        const bool withJournal = std::filesystem::exists(journal);

        RecordingUi ui;
        const KeptId id = keep(ui);
        EXPECT_NE(id, 0);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].title, "Archiwum");
        EXPECT_NE(ui.messages[0].text.find("zostało przeniesione do"), std::string::npos)
            << ui.messages[0].text;
        const auto aside = movedAside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(kv::test::readBytes(aside[0]), damaged);
        if (withJournal) {
            EXPECT_EQ(kv::test::readBytes(pathFromUtf8(utf8FromPath(aside[0]) + "-wal")),
                      std::string(100, 'w'));
        }
        EXPECT_EQ(kept(), 1u);
    }
}

TEST_F(Fault, FullDiskLeavesTheArchiveAsItWasAndTheRunGoesOn) {
    // The page limit gives the same SQLite error as a full disk, without having to fill one.
    ArchiveSettings tight;
    tight.maxPageCount = 40;
    RecordingUi ui;
    std::size_t keptBefore = 0;
    bool full = false;
    // The first keep that returns 0 ends the loop; 200 rounds merely stop the test from running on
    // if the limit has no effect.
    for (int i = 0; i < 200 && !full; ++i) {
        if (keep(ui, tight) != 0)
            ++keptBefore;
        else
            full = true;
    }
    ASSERT_TRUE(full) << "40 pages never filled";
    ASSERT_GT(keptBefore, 0u);
    // The successful keeps were silent, so the one message belongs to the keep that failed.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Archiwum");
    EXPECT_NE(ui.messages[0].text.find("Brak miejsca"), std::string::npos) << ui.messages[0].text;
    // The failed write must not touch the tables of the session, which still show both animals.
    EXPECT_EQ(session.tables().mdRZ00().recordCount(), 2);

    RawDb db(file());
    EXPECT_EQ(db.value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(db.value("SELECT count(*) FROM downloads"), std::to_string(keptBefore));
    // A failed keep must leave no part of itself: after 5 kept downloads there are 5 rows in
    // downloads and 10 in animals, and an eleventh would be the rest of a broken write.
    EXPECT_EQ(db.value("SELECT count(*) FROM animals"), std::to_string(2 * keptBefore));
    // With room again, the next download is kept.
    EXPECT_NE(keep(ui), 0);
    EXPECT_EQ(kept(), keptBefore + 1);
}

TEST_F(Fault, AWriterWaitsForAnotherOne) {
    RecordingUi ui;
    ASSERT_NE(keep(ui), 0);
    // Another program holds a write transaction for a while; the keep waits and succeeds.
    RawDb other(file());
    // BEGIN IMMEDIATE takes the write lock right away. The DELETE is meant to match no row, so the
    // lock is held without changing what is counted later.
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE; DELETE FROM texts WHERE id < 0"), SQLITE_OK);
    std::thread release([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        other.exec("COMMIT");
    });
    // Called while the other connection still holds the lock, so it has to wait about half a
    // second for the COMMIT instead of giving up.
    const KeptId id = keep(ui);
    // Joined before any check that could leave the test, since destroying a thread that is still
    // joinable ends the program.
    release.join();
    EXPECT_NE(id, 0);
    EXPECT_TRUE(ui.messages.empty());

    // Two archives writing at once, as the window and a command line do.
    auto second = [this] {
        // Each thread records into its own RecordingUi, so the two never write to the same message
        // list.
        RecordingUi own;
        for (int i = 0; i < 5; ++i) keep(own);
        return own.messages.size();
    };
    std::size_t problems = 0;
    std::thread t([&] { problems = second(); });
    RecordingUi mine;
    for (int i = 0; i < 5; ++i) keep(mine);
    t.join();
    // Read only after the join, which makes the other thread's result visible here.
    EXPECT_EQ(problems, 0u);
    EXPECT_TRUE(mine.messages.empty());
    // One keep at the start, one that waited, and five from each thread: 1 + 1 + 5 + 5 = 12, so no
    // write was lost to the competition.
    EXPECT_EQ(kept(), 12u);
}

TEST_F(Fault, OnlyADownloadThatReadSomethingIsKept) {
    using download::DownloadOutcome;
    // An empty outcome stands for a download that raised an exception. A completed one is kept
    // even with no animals, a raised one only if rows had arrived, and a declined one or one
    // without a producer not even when the tables are full.
    const struct {
        const char* name;
        std::optional<DownloadOutcome> outcome;
        bool rows;
        bool kept;
    } cases[] = {
        {"completed", DownloadOutcome::Completed, true, true},
        {"completed without animals", DownloadOutcome::Completed, false, true},
        {"raised after some rows", std::nullopt, true, true},
        {"raised before any row", std::nullopt, false, false},
        {"herd list refused", DownloadOutcome::HerdListRefused, false, false},
        // The tables still hold the download before, which is kept already.
        {"declined", DownloadOutcome::Declined, true, false},
        {"no producer", DownloadOutcome::NoProducer, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture has already filled the tables, so the cases without rows empty them first.
        if (!c.rows) session.download().ClearData({});
        RecordingUi ui;
        // The archive file does not exist before the first case, so the count starts from 0
        // without opening it.
        const std::size_t before = std::filesystem::exists(file()) ? kept() : 0;
        const KeptId id = runs::keepDownload(session, view.messages, c.outcome, ui, file(), {});
        EXPECT_EQ(id != 0, c.kept);
        EXPECT_EQ(kept(), before + (c.kept ? 1 : 0));
        // Fills the tables again, because later cases may need rows and all share the session.
        if (!c.rows)
            session.download().run([] {
                download::DownloadInput in;
                in.login = kv::test::Login;
                in.password = kv::test::Password;
                in.producer = kv::test::Producer;
                return in;
            }());
    }
    // The same call as the first case, which was kept; only the switch differs, so the 0 comes
    // from it.
    ArchiveSettings off;
    off.enabled = false;
    RecordingUi ui;
    EXPECT_EQ(runs::keepDownload(session, view.messages, DownloadOutcome::Completed, ui, file(), off), 0);
}

TEST_F(Fault, DamageWithinTheFileIsFoundBeforeTheWeeklyCopy) {
    RecordingUi ui;
    // Thirty downloads make the file large enough for its last two pages to lie well behind the
    // header and schema.
    for (int i = 0; i < 30; ++i) ASSERT_NE(keep(ui), 0);
    const auto copy = dir / "Archiwum-kopia.sqlite";
    ASSERT_TRUE(std::filesystem::exists(copy));
    const std::string goodCopy = kv::test::readBytes(copy);
    // The last pages (rows of the downloads) overwritten; header and schema are whole.
    std::string bytes = kv::test::readBytes(file());
    // Keeps the subtraction below from wrapping around and leaves at least the first page
    // untouched.
    ASSERT_GT(bytes.size(), 3u * 4096u);
    // Overwrites the last two 4096-byte blocks except the first 8 bytes of the earlier one. In a
    // file of 81920 bytes the loop starts at 81920 - 8192 + 8 = 73736, so the first 18 blocks stay
    // as they were.
    for (std::size_t i = bytes.size() - 2 * 4096 + 8; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 13);
    kv::test::writeBytes(file(), bytes);
    // Eight days is more than the week between copies, so the next keep is due to make one and has
    // to notice the damage first.
    std::filesystem::last_write_time(
        copy, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 8));

    EXPECT_NE(keep(ui), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Archiwum");
    EXPECT_NE(ui.messages[0].text.find("zostało przeniesione do"), std::string::npos) << ui.messages[0].text;
    EXPECT_EQ(movedAside().size(), 1u);
    EXPECT_EQ(kv::test::readBytes(copy), goodCopy) << "a damaged file must not replace the good copy";
    EXPECT_EQ(kept(), 1u);
}

// Here the archive is already open when the damage happens, so it is met in the middle of keep()
// and not while opening.
TEST_F(Fault, DamageMetByAWriteMovesTheFileAsideAndKeepsTheDownloadOnce) {
    RecordingUi ui;
    auto archive = Archive::open(file(), ui);
    for (int i = 0; i < 3; ++i) archive->keep(session.tables(), session.download(), {}, Now());
    std::size_t pageSize = 0, root = 0;
    {
        RawDb other(file());
        // Moves what is in the write-ahead log into the main file and empties the log. Otherwise
        // newer versions of the pages could be read from the log, and the overwritten ones would
        // go unnoticed.
        other.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        pageSize = std::stoul(other.value("PRAGMA page_size"));
        root = std::stoul(other.value("SELECT rootpage FROM sqlite_schema WHERE name = 'animals'"));
    }
    // The animals' first page overwritten behind the archive's back, then a write elsewhere, so
    // that the archive reads its pages again.
    std::string bytes = kv::test::readBytes(file());
    ASSERT_GE(bytes.size(), root * pageSize);
    // SQLite numbers pages from 1, so page 5 of 4096 bytes covers bytes 16384 to 20479. The value
    // 0x5a is no valid page type, so reading the table's root fails.
    for (std::size_t i = (root - 1) * pageSize; i < root * pageSize; ++i) bytes[i] = static_cast<char>(0x5a);
    {
        // Opening with both in and out writes over the existing bytes; out alone would first cut
        // the file to nothing while the archive has it open.
        std::fstream out(file(), std::ios::binary | std::ios::in | std::ios::out);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    {
        RawDb other(file());
        ASSERT_EQ(other.exec("INSERT INTO texts(text) VALUES ('x'); DELETE FROM texts WHERE text = 'x'"),
                  SQLITE_OK);
    }

    const KeptId id = archive->keep(session.tables(), session.download(), {}, Now());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Archiwum");
    EXPECT_NE(ui.messages[0].text.find("zostało przeniesione do"), std::string::npos) << ui.messages[0].text;
    EXPECT_EQ(movedAside().size(), 1u);
    // Asked of the same object: after the move it works on the new file, and the interrupted
    // download is there once, under the id that keep() returned.
    const auto list = archive->list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, id);
    core::ResultTables tables;
    archive->load(id, tables);
    EXPECT_EQ(tables.mdRZ00().recordCount(), session.tables().mdRZ00().recordCount());
}

// An old schema is upgraded in place, unlike the unknown newer one, which is set aside: no message
// appears, the old download can still be read and new features work.
TEST_F(Fault, SchemaOneFileIsMigrated) {
    {
        // The archive as the first version of the program made it, with one download.
        RawDb old(file());
        ASSERT_EQ(
            old.exec(
                "CREATE TABLE schema_version(version INTEGER NOT NULL);"
                "INSERT INTO schema_version VALUES (1);"
                "CREATE TABLE texts(id INTEGER PRIMARY KEY, text TEXT NOT NULL UNIQUE);"
                "CREATE TABLE downloads(id INTEGER PRIMARY KEY, producer TEXT NOT NULL, name TEXT NOT NULL,"
                " state_date INTEGER, welfare_date INTEGER, today INTEGER, downloaded_at REAL NOT NULL,"
                " switches INTEGER NOT NULL, maksima BLOB NOT NULL, slots_in_use INTEGER NOT NULL,"
                " animals INTEGER NOT NULL, producer_row BLOB, groups BLOB NOT NULL,"
                " error_log BLOB NOT NULL, messages BLOB NOT NULL);"
                "CREATE INDEX downloads_by_producer ON downloads(producer, downloaded_at);"
                "CREATE TABLE slots(download INTEGER NOT NULL REFERENCES downloads(id) ON DELETE CASCADE,"
                " slot INTEGER NOT NULL, code TEXT NOT NULL, own_rows INTEGER NOT NULL,"
                " PRIMARY KEY(download, slot)) WITHOUT ROWID;"
                "CREATE TABLE animals(download INTEGER NOT NULL REFERENCES downloads(id) ON DELETE CASCADE,"
                " pos INTEGER NOT NULL, slot INTEGER NOT NULL, \"NumerIdentyfikacyjny\" TEXT, \"Plec\" "
                "INTEGER,"
                " \"DataUrodzenia\" INTEGER, \"Wiek\" INTEGER, \"TypUzytkowy\" INTEGER,"
                " \"KierunekUzytkowania\" INTEGER, \"GdzieRozpatrzono\" INTEGER, \"Rozpatrzono\" INTEGER,"
                " \"CzyMatka\" INTEGER, \"STADO\" INTEGER, \"ZAZNACZONE\" INTEGER, \"DataPrzybycia\" INTEGER,"
                " \"DataWyrejestrowania\" INTEGER, \"Rasa\" INTEGER, \"RodzajDawczyni\" INTEGER,"
                " \"RodzajDawcy\" INTEGER, \"NumerDzialalnosci\" INTEGER, \"NumerIdentyfikacyjnyMatki\" TEXT,"
                " \"NumerIdentyfikacyjnyDawczyni\" TEXT, \"NumerIdentyfikacyjnyDawcy\" TEXT,"
                " \"IloscOznakowan\" INTEGER, PRIMARY KEY(download, pos)) WITHOUT ROWID;"
                "CREATE TABLE herd_rows(download INTEGER NOT NULL REFERENCES downloads(id) ON DELETE CASCADE,"
                " slot INTEGER NOT NULL, pos INTEGER NOT NULL, \"NumerIdentyfikacyjny\" TEXT, \"Plec\" "
                "INTEGER,"
                " \"DataUrodzenia\" INTEGER, \"Wiek\" INTEGER, \"TypUzytkowy\" INTEGER,"
                " \"KierunekUzytkowania\" INTEGER, \"GdzieRozpatrzono\" INTEGER, \"Rozpatrzono\" INTEGER,"
                " \"CzyMatka\" INTEGER, \"STADO\" INTEGER, PRIMARY KEY(download, slot, pos)) WITHOUT ROWID;"
                "CREATE TABLE group_rows(download INTEGER NOT NULL REFERENCES downloads(id) ON DELETE "
                "CASCADE,"
                " slot INTEGER NOT NULL, pos INTEGER NOT NULL, \"ID\" INTEGER, \"GT\" INTEGER,"
                " \"ZakresWieku\" INTEGER, \"Ilosc\" INTEGER, \"IloscPom\" INTEGER, \"IndDod\" INTEGER,"
                " \"STADO\" INTEGER, PRIMARY KEY(download, slot, pos)) WITHOUT ROWID;"
                "INSERT INTO texts VALUES (1, 'Samica');"
                "INSERT INTO downloads VALUES (1, '111222333', 'Stary', 45000, 45000, 45000, 45000.5, 1,"
                " x'00000000000000', 1, 1, NULL, x'00', x'00', x'00');"
                "INSERT INTO slots VALUES (1, 0, '000', 0), (1, 1, '001', 0);"
                "INSERT INTO animals(download, pos, slot, \"NumerIdentyfikacyjny\", \"Plec\")"
                " VALUES (1, 0, 1, 'PL777', 1);"),
            SQLITE_OK);
    }
    RecordingUi ui;
    auto archive = Archive::open(file(), ui);
    // A message here would mean that the old file was taken for a damaged one.
    EXPECT_TRUE(ui.messages.empty());
    const auto list = archive->list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].producer, "111222333");
    // 45000.5 has an exact binary form, so comparing the doubles for equality is sound.
    EXPECT_EQ(list[0].downloadedAt, 45000.5);
    core::ResultTables tables;
    archive->load(list[0].id, tables);
    ASSERT_EQ(tables.mdRZ(1).recordCount(), 1);
    // The row stores "Plec" as 1, the id of 'Samica' in texts, while the animal's number is stored
    // as text itself. Loading must turn the id back into the word.
    EXPECT_EQ(tables.mdRZ(1).cell(0, 1), core::FieldValue(std::string("Samica")));

    KeptDocument d;
    d.producer = "111222333";
    d.animal = "PL777";
    d.sentAt = "2023-05-15 10:00:00";
    // The old schema has no table for documents, so storing and listing one shows that the
    // migration added it.
    archive->keepDocument(d);
    EXPECT_EQ(archive->documents().size(), 1u);
    RawDb db(file());
    EXPECT_EQ(db.value("SELECT version FROM schema_version"), "2");
}

TEST_F(Fault, WeeklyCopyAndRetention) {
    RecordingUi ui;
    const auto copy = dir / "Archiwum-kopia.sqlite";
    Archive::open(file(), ui);
    EXPECT_FALSE(std::filesystem::exists(copy)) << "nothing to copy yet";
    ASSERT_NE(keep(ui), 0);
    Archive::open(file(), ui);
    ASSERT_TRUE(std::filesystem::exists(copy));
    auto copied = [&] {
        RawDb db(copy);
        return db.value("SELECT count(*) FROM downloads");
    };
    EXPECT_EQ(copied(), "1");
    // A copy of this week is left alone; one older than a week is made again.
    ASSERT_NE(keep(ui), 0);
    // The copy is made on opening, before the new download is written, and at most once a week.
    // The archive now holds two downloads, but the copy is recent and still has one.
    EXPECT_EQ(copied(), "1");
    std::filesystem::last_write_time(
        copy, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 8));
    ASSERT_NE(keep(ui), 0);
    // The copy is due again and is taken before the third download goes in, so it holds two while
    // the archive holds three.
    EXPECT_EQ(copied(), "2");
    EXPECT_FALSE(std::filesystem::exists(dir / "Archiwum-kopia.sqlite.tmp"));
    EXPECT_TRUE(ui.messages.empty());
    // A temporary of a copy under way elsewhere is left to it; a stale one is replaced.
    const auto temporary = dir / "Archiwum-kopia.sqlite.tmp";
    // In both rounds the copy itself is overdue, so only the age of the temporary decides. A fresh
    // one blocks the copy, which stays at two downloads; one two hours old is replaced, and the
    // copy then has all three.
    for (const bool stale : {false, true}) {
        kv::test::writeBytes(temporary, "copy under way");
        if (stale)
            std::filesystem::last_write_time(
                temporary, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
        std::filesystem::last_write_time(
            copy, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 8));
        Archive::open(file(), ui);
        EXPECT_EQ(std::filesystem::exists(temporary), !stale);
        EXPECT_EQ(copied(), stale ? "3" : "2");
    }
    EXPECT_TRUE(ui.messages.empty());

    // Retention: downloads older than the days set go at the next start.
    {
        RawDb db(file());
        // The time is counted in days, so this puts the first download 40 days back, past the 30
        // set below, while the other two stay recent.
        db.exec("UPDATE downloads SET downloaded_at = downloaded_at - 40 WHERE id = 1");
    }
    ArchiveSettings keep30;
    keep30.keepDays = 30;
    // Must come before the opening with keep30, which deletes for good.
    EXPECT_EQ(Archive::open(file(), ui)->list().size(), 3u) << "0 days: all are kept";
    const auto left = Archive::open(file(), ui, keep30)->list();
    ASSERT_EQ(left.size(), 2u);
    for (const auto& k : left) EXPECT_NE(k.id, 1);
    RawDb db(file());
    // The rows of the deleted download have to go with it, or the file would keep animals that
    // belong to nothing.
    EXPECT_EQ(db.value("SELECT count(*) FROM animals WHERE download = 1"), "0");
}

}  // namespace
}  // namespace kv::archive
