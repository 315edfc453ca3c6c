#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace relay {

using host::Error;
using host::Result;

// A bound parameter or a column value: SQLite's integers and texts are all the relay stores.
using SqlValue = std::variant<std::int64_t, std::string>;
using SqlRow = std::vector<SqlValue>;

// One SQLite database used from many threads through one connection, every statement prepared and kept.
class Database {
 public:
  // Opens (creating) the file with write-ahead logging and foreign keys on.
  static Result<std::unique_ptr<Database>> open(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one statement with its parameters and gives its rows.
  Result<std::vector<SqlRow>> query(std::string_view sql, std::initializer_list<SqlValue> params = {});
  // Runs one statement; gives the number of rows changed.
  Result<int> run(std::string_view sql, std::initializer_list<SqlValue> params = {});
  // Runs fn inside one transaction, rolled back when fn gives an error. Not nested.
  Error transaction(const std::function<Error()>& fn);

 private:
  Database() = default;
  Result<sqlite3_stmt*> prepared(std::string_view sql);
  Result<std::vector<SqlRow>> step(sqlite3_stmt* st);
  Error lastError(std::string_view what) const;

  std::recursive_mutex mu_;  // a transaction's statements run under the same hold
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

// Helpers for reading a row.
inline std::int64_t sqlInt(const SqlValue& v) {
  auto* i = std::get_if<std::int64_t>(&v);
  return i ? *i : 0;
}
inline std::string sqlText(const SqlValue& v) {
  auto* s = std::get_if<std::string>(&v);
  return s ? *s : std::string();
}

}  // namespace relay
