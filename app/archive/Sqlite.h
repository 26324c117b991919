#pragma once

// A thin owner of SQLite's C API: the connection, prepared statements and transactions, each
// released on every way out. Our own rather than a C++ wrapper library, which the Windows
// cross-build would have to build as well; this is all the archive needs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/Errors.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kv::archive::sql {

// A failed SQLite call: the primary result code (SQLITE_FULL, SQLITE_CORRUPT, ...) and
// SQLite's own text.
class SqliteError : public KvError {
  public:
    SqliteError(int code, const std::string& text) : KvError(text), m_code(code) {}
    int code() const { return m_code; }
    bool corrupt() const;  // the file is damaged or no database
    bool full() const;     // the disk or the page limit is full
    bool busy() const;

  private:
    int m_code;
};

class Database {
  public:
    // Opens (creating when `create`) the file read-write.
    Database(const std::filesystem::path& file, bool create);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const std::string& sql);
    std::int64_t lastInsertId() const;
    int changes() const;
    sqlite3* handle() const { return m_db; }
    // Raises the connection's last error when `rc` is no success.
    void check(int rc) const;

  private:
    sqlite3* m_db = nullptr;
};

class Statement {
  public:
    Statement(const Database& db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1.
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, double value);
    // The text is copied, so it need not outlive the statement.
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, std::string_view blob, bool asBlob);
    Statement& bindNull(int index);

    // True while a row is there; false at the end.
    bool step();
    // Runs a statement that gives no rows.
    void run();
    // For the next run with other parameters; the bindings are cleared.
    void reset();

    // Columns count from 0.
    bool isNull(int column) const;
    std::int64_t int64(int column) const;
    int integer(int column) const { return static_cast<int>(int64(column)); }
    double real(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::string_view blob(int column) const;
    bool isInteger(int column) const;

  private:
    const Database& m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// BEGIN IMMEDIATE at once, so that a writer waits for another one here (busy timeout) and not
// halfway through; rolled back unless commit() was reached.
class Transaction {
  public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

  private:
    Database& m_db;
    bool m_open = true;
};

}  // namespace kv::archive::sql
