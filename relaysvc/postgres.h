#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "database.h"
#include "postgres_connection.h"

namespace relay {

// PostgreSQL through a bounded pool of libpq connections. A statement outside a transaction takes a free
// connection for itself; a transaction holds one for all the statements its thread runs meanwhile. A lost
// connection is dropped and a new one made on the next need, so the relay carries on once the server is back.
class PostgresDatabase final : public Database {
 public:
  // Connects once, so that a wrong address or password shows at the start.
  static Result<std::unique_ptr<Database>> open(const std::string& target, const DatabaseOptions& options);
  ~PostgresDatabase() override;

  Dialect dialect() const override { return Dialect::postgresql; }
  bool outage() const override { return down_; }
  Result<std::vector<SqlRow>> queryList(std::string_view sql, std::span<const SqlValue> params) override;
  Result<int> runList(std::string_view sql, std::span<const SqlValue> params) override;
  Error transaction(const std::function<Error()>& fn) override;

 private:
  PostgresDatabase(std::string target, DatabaseOptions options);
  Result<PgConnection::Outcome> exec(std::string_view sql, std::span<const SqlValue> params);
  Result<std::unique_ptr<PgConnection>> take();
  void give(std::unique_ptr<PgConnection> conn);
  // The error as callers may see it: no password in it, and an outage told once in the log.
  Error failure(const Error& err, bool connectionLost);
  // The server answered: an outage, if one was on, is over (and logged so).
  void reachable();

  const std::string target_;
  const std::string password_;  // scrubbed from error texts
  const DatabaseOptions options_;
  std::mutex mu_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<PgConnection>> idle_;
  int open_ = 0;  // idle and lent out
  std::atomic<bool> down_{false};
};

}  // namespace relay
