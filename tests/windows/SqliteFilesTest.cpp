// What the archive asks of SQLite and of the file system on Windows: WAL and the busy timeout
// between two connections, VACUUM INTO, and moving the files of a database aside while some
// connection may still hold them. Windows opens SQLite's files without FILE_SHARE_DELETE, so
// a file held open can neither be renamed nor removed, where Linux allows both.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

class Db {
  public:
    explicit Db(const fs::path& file) {
        const int rc =
            sqlite3_open_v2(utf8(file).c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) ADD_FAILURE() << "open " << utf8(file) << ": " << sqlite3_errstr(rc);
    }
    ~Db() { sqlite3_close_v2(m_db); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    int exec(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }
    // The first column of the first row, as text; empty when there is none or on an error.
    std::string text(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            if (const unsigned char* t = sqlite3_column_text(stmt, 0)) out = reinterpret_cast<const char*>(t);
        }
        sqlite3_finalize(stmt);
        return out;
    }
    const char* error() const { return sqlite3_errmsg(m_db); }
    sqlite3* handle() const { return m_db; }

  private:
    sqlite3* m_db = nullptr;
};

class SqliteFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        m_dir = fs::temp_directory_path() / fs::path(u8"kv_sqlite_żółć_" + std::u8string(u8"ĄĘŁ")) /
                std::to_string(stamp);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir.parent_path(), ec);
    }
    fs::path file(const char8_t* name) const { return m_dir / fs::path(name); }

    fs::path m_dir;
};

// A database in WAL mode with one table of `rows` rows.
void fill(Db& db, int rows) {
    ASSERT_EQ(db.text("PRAGMA journal_mode=WAL"), "wal");
    ASSERT_EQ(db.exec("CREATE TABLE t(n INTEGER, s TEXT)"), SQLITE_OK) << db.error();
    ASSERT_EQ(db.exec("BEGIN"), SQLITE_OK);
    for (int i = 0; i < rows; ++i)
        ASSERT_EQ(db.exec("INSERT INTO t VALUES(" + std::to_string(i) + ", 'źdźbło')"), SQLITE_OK);
    ASSERT_EQ(db.exec("COMMIT"), SQLITE_OK);
}

bool renames(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
}

TEST_F(SqliteFiles, WalLetsReadersOnAndTheBusyTimeoutWaitsForTheWriter) {
    const fs::path path = file(u8"Archiwum.sqlite");
    Db writer(path);
    fill(writer, 3);
    Db other(path);
    ASSERT_EQ(writer.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    ASSERT_EQ(writer.exec("INSERT INTO t VALUES(3, 'x')"), SQLITE_OK);

    EXPECT_EQ(other.text("SELECT count(*) FROM t"), "3") << "a reader sees the last commit";
    sqlite3_busy_timeout(other.handle(), 0);
    EXPECT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_BUSY);

    sqlite3_busy_timeout(other.handle(), 20000);
    int rc = -1;
    std::thread second([&] {
        rc = other.exec("BEGIN IMMEDIATE");
        if (rc == SQLITE_OK) rc = other.exec("INSERT INTO t VALUES(4, 'y'); COMMIT");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(writer.exec("COMMIT"), SQLITE_OK);
    second.join();
    EXPECT_EQ(rc, SQLITE_OK) << other.error();
    EXPECT_EQ(writer.text("SELECT count(*) FROM t"), "5");
}

TEST_F(SqliteFiles, VacuumIntoMakesACopyButNeverOverwritesOne) {
    const fs::path path = file(u8"Archiwum.sqlite");
    const fs::path copy = file(u8"Archiwum-kopia.sqlite");
    const fs::path fresh = file(u8"Archiwum-kopia.sqlite.nowa");
    Db db(path);
    fill(db, 100);
    ASSERT_EQ(db.exec("VACUUM INTO '" + utf8(copy) + "'"), SQLITE_OK) << db.error();
    ASSERT_EQ(db.exec("INSERT INTO t VALUES(100, 'z')"), SQLITE_OK);

    // A second copy onto the first fails: the weekly copy goes to a new name, then over the old.
    EXPECT_NE(db.exec("VACUUM INTO '" + utf8(copy) + "'"), SQLITE_OK);
    ASSERT_EQ(db.exec("VACUUM INTO '" + utf8(fresh) + "'"), SQLITE_OK) << db.error();
    EXPECT_TRUE(renames(fresh, copy)) << "a closed file is replaced";

    Db kept(copy);
    EXPECT_EQ(kept.text("PRAGMA quick_check"), "ok");
    EXPECT_EQ(kept.text("SELECT count(*) FROM t"), "101");
    EXPECT_EQ(kept.text("SELECT s FROM t WHERE n = 7"), "źdźbło");
}

// Moving a damaged archive aside: the main file and its -wal and -shm, with the program's own
// connection closed first, and with another connection (a second program) still open.
TEST_F(SqliteFiles, FilesOfAnOpenDatabaseCannotBeMovedOrRemoved) {
    const fs::path path = file(u8"Archiwum.sqlite");
    const fs::path wal = file(u8"Archiwum.sqlite-wal");
    const fs::path shm = file(u8"Archiwum.sqlite-shm");
    const fs::path aside = file(u8"Archiwum-uszkodzone-2027-01-04 10-00-00.sqlite");
    {
        auto db = std::make_unique<Db>(path);
        fill(*db, 10);
        Db second(path);
        ASSERT_EQ(second.text("SELECT count(*) FROM t"), "10");
        ASSERT_TRUE(fs::exists(wal));
        ASSERT_TRUE(fs::exists(shm));

        db.reset();  // the program's own connection; `second` stays open
        EXPECT_FALSE(renames(path, aside));
        EXPECT_FALSE(renames(wal, fs::path(aside) += u8"-wal"));
        std::error_code ec;
        EXPECT_FALSE(fs::remove(path, ec));
        EXPECT_TRUE(fs::exists(path));

        // Nor can another file take the open file's name.
        std::ofstream(file(u8"inny.sqlite")) << "x";
        EXPECT_FALSE(renames(file(u8"inny.sqlite"), wal));
        EXPECT_EQ(second.text("SELECT count(*) FROM t"), "10") << "the open database is untouched";
    }
    // All closed: the last connection removed -wal and -shm, and the file moves.
    EXPECT_FALSE(fs::exists(wal));
    EXPECT_TRUE(renames(path, aside));
    Db moved(aside);
    EXPECT_EQ(moved.text("SELECT count(*) FROM t"), "10");
}

// What a damaged file gives on its first reading, so that it is told from a busy one.
TEST_F(SqliteFiles, DamagedFilesAreToldByTheirFirstReading) {
    const fs::path good = file(u8"dobre.sqlite");
    {
        Db db(good);
        fill(db, 2000);
        ASSERT_EQ(db.exec("PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
    }
    const auto size = fs::file_size(good);
    ASSERT_GT(size, 16384u);

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        int code;  // of the first statement that reads the tables
    };
    const Case cases[] = {
        {"not SQLite",
         [](const fs::path& p) { std::ofstream(p, std::ios::binary) << std::string(5000, 'x'); },
         SQLITE_NOTADB},
        {"truncated",
         [&](const fs::path& p) {
             fs::copy_file(good, p);
             fs::resize_file(p, size / 2);
         },
         SQLITE_CORRUPT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = file(u8"uszkodzone.sqlite");
        fs::remove(p);
        c.make(p);
        {
            Db db(p);
            EXPECT_EQ(db.exec("SELECT count(*) FROM t") & 0xff, c.code) << db.error();
        }
        fs::remove(file(u8"odłożone.sqlite"));
        EXPECT_TRUE(renames(p, file(u8"odłożone.sqlite"))) << "closed, the damaged file moves";
    }
}

}  // namespace
