#include "postgres_connection.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <memory>

#include "sql_placeholders.h"

namespace relay {

namespace {

// Type OIDs of the integer and boolean columns (pg_type.h); every other type reads as text.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23;

struct ResultFree {
  void operator()(PGresult* r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultFree>;

bool succeeded(const PGresult* r) {
  const auto status = PQresultStatus(r);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string trimmed(const char* text) {
  std::string s = text ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

SqlValue cell(const PGresult* r, int row, int col) {
  if (PQgetisnull(r, row, col)) return std::string();
  const char* text = PQgetvalue(r, row, col);
  switch (PQftype(r, col)) {
    case kInt8:
    case kInt4:
    case kInt2: return static_cast<std::int64_t>(std::strtoll(text, nullptr, 10));
    case kBool: return std::int64_t{text[0] == 't' ? 1 : 0};
    default: return std::string(text, static_cast<size_t>(PQgetlength(r, row, col)));
  }
}

}  // namespace

Result<std::unique_ptr<PgConnection>> PgConnection::connect(const std::string& target, int connectSeconds) {
  const std::string timeout = std::to_string(connectSeconds);
  // Ours first: what the address itself sets wins, and only the first "dbname" is read as an address. A server
  // that stops answering mid-statement (a network gone, not a server stopped) ends the connection within
  // 10 s instead of holding the request forever.
  const char* keys[] = {"connect_timeout", "application_name", "keepalives_idle", "keepalives_interval",
                        "keepalives_count", "tcp_user_timeout", "dbname", nullptr};
  const char* values[] = {timeout.c_str(), "relay", "10", "2", "3", "10000", target.c_str(), nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (!conn) return host::fail<std::unique_ptr<PgConnection>>(Error("out of memory"));
  std::unique_ptr<PgConnection> c(new PgConnection(conn));
  if (PQstatus(conn) != CONNECTION_OK) return host::fail<std::unique_ptr<PgConnection>>(c->lastError("connect"));
  // Notices ("already exists, skipping") are no one's business on standard error.
  PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
  return {std::move(c), {}};
}

PgConnection::~PgConnection() { PQfinish(conn_); }

Error PgConnection::lastError(std::string_view what) const {
  return Error(std::string(what) + ": " + trimmed(PQerrorMessage(conn_)));
}

bool PgConnection::broken() const { return PQstatus(conn_) != CONNECTION_OK; }

bool PgConnection::stillOpen() { return PQconsumeInput(conn_) == 1 && !broken(); }

Error PgConnection::simple(const char* sql) {
  ResultPtr r(PQexec(conn_, sql));
  if (!r || !succeeded(r.get())) return lastError(sql);
  return {};
}

Result<PgConnection::Outcome> PgConnection::exec(std::string_view sql, std::span<const SqlValue> params) {
  auto found = statements_.find(sql);
  if (found == statements_.end()) {
    std::string name = "s" + std::to_string(statements_.size());
    ResultPtr prepared(PQprepare(conn_, name.c_str(), numberedPlaceholders(sql).c_str(), 0, nullptr));
    if (!prepared || !succeeded(prepared.get())) return host::fail<Outcome>(lastError("prepare"));
    found = statements_.emplace(std::string(sql), std::move(name)).first;
  }
  // Every parameter goes as text, its type the one the statement gives its place.
  std::vector<std::string> texts;
  texts.reserve(params.size());
  for (const auto& p : params)
    texts.push_back(std::holds_alternative<std::int64_t>(p) ? std::to_string(std::get<std::int64_t>(p))
                                                            : std::get<std::string>(p));
  std::vector<const char*> values;
  std::vector<int> lengths;
  for (const auto& t : texts) {
    values.push_back(t.c_str());
    lengths.push_back(static_cast<int>(t.size()));
  }
  ResultPtr r(PQexecPrepared(conn_, found->second.c_str(), static_cast<int>(values.size()), values.data(),
                             lengths.data(), nullptr, 0));
  if (!r || !succeeded(r.get())) {
    Error err = r ? Error("statement: " + trimmed(PQresultErrorMessage(r.get()))) : lastError("statement");
    return host::fail<Outcome>(err);
  }
  Outcome out;
  const int rows = PQntuples(r.get()), cols = PQnfields(r.get());
  out.rows.reserve(static_cast<size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    SqlRow row;
    row.reserve(static_cast<size_t>(cols));
    for (int j = 0; j < cols; ++j) row.push_back(cell(r.get(), i, j));
    out.rows.push_back(std::move(row));
  }
  out.changed = std::atoi(PQcmdTuples(r.get()));
  return {std::move(out), {}};
}

}  // namespace relay
