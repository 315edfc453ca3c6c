#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "database.h"

struct sqlite3;
struct sqlite3_stmt;

namespace relay {

// One SQLite database used from many threads through one connection, every statement prepared and kept.
class SqliteDatabase final : public Database {
 public:
  // Opens (creating) the file with write-ahead logging and foreign keys on.
  static Result<std::unique_ptr<Database>> open(const std::string& path);
  ~SqliteDatabase() override;

  Dialect dialect() const override { return Dialect::sqlite; }
  Result<std::vector<SqlRow>> queryList(std::string_view sql, std::span<const SqlValue> params) override;
  Result<int> runList(std::string_view sql, std::span<const SqlValue> params) override;
  Error transaction(const std::function<Error()>& fn) override;

 private:
  SqliteDatabase() = default;
  Result<sqlite3_stmt*> prepared(std::string_view sql);
  Result<std::vector<SqlRow>> step(sqlite3_stmt* st);
  Error lastError(std::string_view what) const;

  std::recursive_mutex mu_;  // a transaction's statements run under the same hold
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

}  // namespace relay
