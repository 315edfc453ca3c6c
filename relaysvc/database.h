#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace relay {

using host::Error;
using host::Result;

// A bound parameter or a column value: integers and texts are all the relay stores. A NULL reads as "".
using SqlValue = std::variant<std::int64_t, std::string>;
using SqlRow = std::vector<SqlValue>;

// Where the SQL of the two backends must differ.
enum class Dialect { sqlite, postgresql };

// The relay's database, used from many threads. SQL is written with "?" placeholders and in the subset
// both backends speak; the few places that differ ask dialect().
class Database {
 public:
  virtual ~Database() = default;
  Database() = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  virtual Dialect dialect() const = 0;
  // The server is out of reach, as the last attempt found (its start and end are logged by the backend).
  virtual bool outage() const { return false; }

  // Runs one statement with its parameters and gives its rows.
  Result<std::vector<SqlRow>> query(std::string_view sql, std::initializer_list<SqlValue> params = {}) {
    return queryList(sql, {params.begin(), params.size()});
  }
  // Runs one statement; gives the number of rows changed.
  Result<int> run(std::string_view sql, std::initializer_list<SqlValue> params = {}) {
    return runList(sql, {params.begin(), params.size()});
  }
  // The same with parameters counted at run time.
  virtual Result<std::vector<SqlRow>> queryList(std::string_view sql, std::span<const SqlValue> params) = 0;
  virtual Result<int> runList(std::string_view sql, std::span<const SqlValue> params) = 0;
  // Runs fn inside one transaction, rolled back when fn gives an error; every statement fn runs on this
  // thread belongs to it. Not nested.
  virtual Error transaction(const std::function<Error()>& fn) = 0;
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

struct DatabaseOptions {
  int poolSize = 8;  // PostgreSQL: connections at most
  std::chrono::milliseconds poolWait{2000};  // PostgreSQL: how long a request waits for a free connection
};

// A PostgreSQL address (db_address.h) opens PostgreSQL, anything else is a SQLite file.
Result<std::unique_ptr<Database>> openDatabase(const std::string& target, const DatabaseOptions& options = {});

}  // namespace relay
