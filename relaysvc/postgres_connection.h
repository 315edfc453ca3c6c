#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database.h"

struct pg_conn;

namespace relay {

// One libpq connection with the statements it has prepared, each under its SQL text.
class PgConnection {
 public:
  // Connects to target (a URL or key=value string), waiting at most connectSeconds.
  static Result<std::unique_ptr<PgConnection>> connect(const std::string& target, int connectSeconds);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  struct Outcome {
    std::vector<SqlRow> rows;
    int changed = 0;
  };
  // Runs sql ("?" placeholders), preparing it on first use.
  Result<Outcome> exec(std::string_view sql, std::span<const SqlValue> params);
  // Runs a statement without parameters and without preparing it (BEGIN, COMMIT).
  Error simple(const char* sql);
  // The link to the server is lost: the connection is of no further use.
  bool broken() const;
  // Reads what the server sent meanwhile, so that an idle connection the server closed shows as broken.
  bool stillOpen();

 private:
  explicit PgConnection(pg_conn* conn) : conn_(conn) {}
  Error lastError(std::string_view what) const;

  pg_conn* conn_;
  std::map<std::string, std::string, std::less<>> statements_;  // SQL text -> prepared statement name
};

}  // namespace relay
