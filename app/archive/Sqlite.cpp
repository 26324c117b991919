/*
 * Wraps SQLite's C calls so that destructors free the handles and failures come out as
 * SqliteError. A Statement is prepared on a Database and keeps a reference to it, so the Database
 * has to outlive it. Values are bound first, step() then moves from row to row with columns read
 * in between, and reset() readies the statement for another round. A Transaction sends BEGIN,
 * COMMIT and ROLLBACK through the same Database, so it covers the statements run on that
 * connection meanwhile.
 */
#include "app/archive/Sqlite.h"

#include <sqlite3.h>

#include "framework/core/Utf8Path.h"

namespace kv::archive::sql {

bool SqliteError::corrupt() const {
    return m_code == SQLITE_CORRUPT || m_code == SQLITE_NOTADB;
}

bool SqliteError::full() const {
    return m_code == SQLITE_FULL;
}

bool SqliteError::busy() const {
    return m_code == SQLITE_BUSY || m_code == SQLITE_LOCKED;
}

Database::Database(const std::filesystem::path& file, bool create) {
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(utf8FromPath(file).c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still yield a handle, which holds the message and has to be closed;
        // the text is copied first because it belongs to the handle. The destructor does not run
        // when a constructor throws, so the close must happen here.
        const std::string text = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw SqliteError(rc, text);
    }
    sqlite3_extended_result_codes(m_db, 0);
}

Database::~Database() {
    sqlite3_close_v2(m_db);
}

void Database::check(int rc) const {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
    // The low byte of an extended code is its primary code: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff
    // gives 5, SQLITE_BUSY, which busy() can match.
    throw SqliteError(rc & 0xff, sqlite3_errmsg(m_db));
}

void Database::exec(const std::string& sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string text = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqliteError(rc & 0xff, text);
    }
}

std::int64_t Database::lastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const {
    return sqlite3_changes(m_db);
}

Statement::Statement(const Database& db, std::string_view sql) : m_db(db) {
    m_db.check(sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr));
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

Statement& Statement::bind(int index, std::int64_t value) {
    m_db.check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Statement& Statement::bind(int index, double value) {
    m_db.check(sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    m_db.check(sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind(int index, std::string_view blob, bool asBlob) {
    if (!asBlob) return bind(index, blob);
    m_db.check(sqlite3_bind_blob64(m_stmt, index, blob.data(), blob.size(), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bindNull(int index) {
    m_db.check(sqlite3_bind_null(m_stmt, index));
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The statement's own error, not a later call's.
    const std::string text = sqlite3_errmsg(m_db.handle());
    sqlite3_reset(m_stmt);
    throw SqliteError(rc & 0xff, text);
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(m_stmt);
    // sqlite3_reset alone keeps the bound values; once cleared, a parameter not bound again is
    // NULL in the next run instead of the old value.
    sqlite3_clear_bindings(m_stmt);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

bool Statement::isInteger(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_INTEGER;
}

std::int64_t Statement::int64(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(m_stmt, column);
}

std::string Statement::text(int column) const {
    const auto* p = sqlite3_column_text(m_stmt, column);
    // The length is asked after the text, because fetching the text may convert the value and
    // change its byte count.
    const int n = sqlite3_column_bytes(m_stmt, column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
}

// The view points into SQLite's own memory and holds only until the next step(), reset() or the
// statement's end; copy what is needed longer.
std::string_view Statement::blob(int column) const {
    const void* p = sqlite3_column_blob(m_stmt, column);
    const int n = sqlite3_column_bytes(m_stmt, column);
    return p ? std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(n))
             : std::string_view();
}

Transaction::Transaction(Database& db) : m_db(db) {
    m_db.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (m_open) {
        try {
            m_db.exec("ROLLBACK");
        } catch (const SqliteError&) {
            // SQLite rolls back by itself after some errors (a full disk); nothing is left open.
        }
    }
}

void Transaction::commit() {
    // When COMMIT throws, m_open stays true and the destructor still tries the ROLLBACK.
    m_db.exec("COMMIT");
    m_open = false;
}

}  // namespace kv::archive::sql
