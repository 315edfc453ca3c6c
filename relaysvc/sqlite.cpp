#include "sqlite.h"

#include <sqlite3.h>

#include <cstdio>

#include "platform/private_file.h"
#include "platform/system.h"

namespace relay {

namespace {

// The database holds phone tokens, which the relay must be able to hand to hosts, so the files' modes are what
// guards them: the file is made owner-only before SQLite first opens it (SQLite gives its -wal and -shm files
// the database file's mode), and a database of an earlier run has its files' modes mended.
Error keepOwnerOnly(const std::string& path) {
  if (std::FILE* f = host::platform::openPrivateFile(path, "ab")) {
    std::fclose(f);
  } else {
    return Error("create " + path);
  }
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::string file = path + suffix;
    if (!host::platform::fileExists(file)) continue;
    if (Error err = host::platform::restrictToOwner(file)) return err;
  }
  return {};
}

}  // namespace

Result<std::unique_ptr<Database>> SqliteDatabase::open(const std::string& path) {
  if (path != ":memory:" && !path.empty())
    if (Error err = keepOwnerOnly(path)) return host::fail<std::unique_ptr<Database>>(err);
  // From here on an early return destroys db, and its destructor closes the handle, also one that
  // SQLite gave out with a failed open.
  std::unique_ptr<SqliteDatabase> db(new SqliteDatabase());
  int rc = sqlite3_open_v2(path.c_str(), &db->db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) return host::fail<std::unique_ptr<Database>>(db->lastError("open " + path));
  // A lock held by another connection is waited for up to 5 seconds before a statement fails as
  // busy.
  sqlite3_busy_timeout(db->db_, 5000);
  // SQLite keeps foreign_keys per connection and has it off by default; without it the schema's ON
  // DELETE clauses would do nothing.
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA foreign_keys=ON", "PRAGMA synchronous=NORMAL"}) {
    auto r = db->query(pragma);
    if (!r.ok()) return host::fail<std::unique_ptr<Database>>(r.err);
  }
  return {std::unique_ptr<Database>(std::move(db)), {}};
}

SqliteDatabase::~SqliteDatabase() {
  // Statements go first: sqlite3_close refuses to close a connection that still has some.
  for (auto& [sql, st] : statements_) sqlite3_finalize(st);
  sqlite3_close(db_);
}

Error SqliteDatabase::lastError(std::string_view what) const {
  return Error(std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
}

Result<sqlite3_stmt*> SqliteDatabase::prepared(std::string_view sql) {
  // The key is the exact SQL text and entries stay until the connection closes, so values belong
  // in params: text with values pasted in would add a statement for each value.
  if (auto it = statements_.find(sql); it != statements_.end()) return {it->second, {}};
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK)
    return host::fail<sqlite3_stmt*>(lastError("prepare"));
  statements_.emplace(std::string(sql), st);
  return {st, {}};
}

Result<std::vector<SqlRow>> SqliteDatabase::step(sqlite3_stmt* st) {
  std::vector<SqlRow> rows;
  while (true) {
    int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      // The message is read before the reset, since further calls on the connection may replace
      // it. The reset is needed on both ways out: a statement left in mid-run cannot be bound
      // again and keeps its lock.
      Error err = lastError("step");
      sqlite3_reset(st);
      return host::fail<std::vector<SqlRow>>(err);
    }
    SqlRow row;
    int n = sqlite3_column_count(st);
    for (int i = 0; i < n; ++i) {
      if (sqlite3_column_type(st, i) == SQLITE_INTEGER) {
        row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(st, i)));
      } else {
        // Whatever is not an integer comes out as text, NULL as an empty string. The text is asked
        // for before the byte count, so that the count is that of the converted text.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        row.emplace_back(std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(st, i))));
      }
    }
    rows.push_back(std::move(row));
  }
  sqlite3_reset(st);
  return {std::move(rows), {}};
}

Result<std::vector<SqlRow>> SqliteDatabase::queryList(std::string_view sql, std::span<const SqlValue> params) {
  std::lock_guard lock(mu_);
  auto st = prepared(sql);
  if (!st.ok()) return host::fail<std::vector<SqlRow>>(st.err);
  // The statement still has the values of its last use; cleared, a parameter that is not given is
  // NULL. Parameters count from 1.
  sqlite3_clear_bindings(st.value);
  int i = 1;
  for (const auto& p : params) {
    if (auto* n = std::get_if<std::int64_t>(&p))
      sqlite3_bind_int64(st.value, i, *n);
    else {
      const auto& s = std::get<std::string>(p);
      sqlite3_bind_text(st.value, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    ++i;
  }
  return step(st.value);
}

Result<int> SqliteDatabase::runList(std::string_view sql, std::span<const SqlValue> params) {
  std::lock_guard lock(mu_);
  // queryList takes the recursive mutex again; the outer hold keeps another thread's statement
  // from running before the changes are counted. The count is that of the latest INSERT, UPDATE or
  // DELETE, so it has a meaning for those only.
  auto r = queryList(sql, params);
  if (!r.ok()) return host::fail<int>(r.err);
  return {sqlite3_changes(db_), {}};
}

Error SqliteDatabase::transaction(const std::function<Error()>& fn) {
  std::lock_guard lock(mu_);
  // IMMEDIATE takes the write lock at the start, so what fn reads cannot be changed by another
  // connection before fn writes. fn must not start a transaction itself: SQLite refuses a BEGIN
  // inside another.
  if (auto r = query("BEGIN IMMEDIATE"); !r.ok()) return r.err;
  Error err = fn();
  auto end = query(err ? "ROLLBACK" : "COMMIT");
  // An error of fn goes to the caller even if the ROLLBACK fails too; a failed COMMIT is an error
  // of its own.
  if (!err && !end.ok()) return end.err;
  return err;
}

}  // namespace relay
