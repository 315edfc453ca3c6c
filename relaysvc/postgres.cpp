#include "postgres.h"

#include "base/log.h"
#include "db_address.h"

namespace relay {

namespace {

constexpr int kConnectSeconds = 2;

// The connection a transaction of this thread holds, and whose pool it came from.
struct Held {
  const PostgresDatabase* db = nullptr;
  PgConnection* conn = nullptr;
};
thread_local Held held;

std::string scrubbed(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
    text.replace(at, secret.size(), "***");
  return text;
}

}  // namespace

PostgresDatabase::PostgresDatabase(std::string target, DatabaseOptions options)
    : target_(std::move(target)), password_(addressPassword(target_)), options_(options) {}

PostgresDatabase::~PostgresDatabase() = default;

Result<std::unique_ptr<Database>> PostgresDatabase::open(const std::string& target, const DatabaseOptions& options) {
  std::unique_ptr<PostgresDatabase> db(new PostgresDatabase(target, options));
  auto first = db->take();
  if (!first.ok()) return host::fail<std::unique_ptr<Database>>(first.err);
  db->give(std::move(first.value));
  return {std::unique_ptr<Database>(std::move(db)), {}};
}

Error PostgresDatabase::failure(const Error& err, bool connectionLost) {
  Error clean(scrubbed("PostgreSQL " + redactedAddress(target_) + ": " + err.text(), password_));
  // One line when the outage starts, not one per request that meets it.
  if (connectionLost && !down_.exchange(true)) host::logf("資料庫無法連線: {}", clean.text());
  return clean;
}

void PostgresDatabase::reachable() {
  // Read first: the common case, no outage, writes nothing shared.
  if (down_.load(std::memory_order_relaxed) && down_.exchange(false)) host::logf("資料庫恢復連線: PostgreSQL {}", redactedAddress(target_));
}

Result<std::unique_ptr<PgConnection>> PostgresDatabase::take() {
  using Conn = std::unique_ptr<PgConnection>;
  {
    std::unique_lock lock(mu_);
    const auto until = std::chrono::steady_clock::now() + options_.poolWait;
    while (true) {
      while (!idle_.empty()) {
        Conn c = std::move(idle_.back());
        idle_.pop_back();
        // A server that went away closed it meanwhile.
        if (c->stillOpen()) return {std::move(c), {}};
        --open_;
      }
      if (open_ < options_.poolSize) break;
      if (freed_.wait_until(lock, until) == std::cv_status::timeout && idle_.empty() && open_ >= options_.poolSize)
        return host::fail<Conn>(failure(Error("no free connection within the pool's wait"), false));
    }
    ++open_;
  }
  auto made = PgConnection::connect(target_, kConnectSeconds);
  if (!made.ok()) {
    {
      std::lock_guard lock(mu_);
      --open_;
    }
    freed_.notify_one();
    return host::fail<Conn>(failure(made.err, true));
  }
  reachable();
  return made;
}

void PostgresDatabase::give(std::unique_ptr<PgConnection> conn) {
  {
    std::lock_guard lock(mu_);
    if (conn->broken())
      --open_;
    else
      idle_.push_back(std::move(conn));
  }
  freed_.notify_one();
}

Result<PgConnection::Outcome> PostgresDatabase::exec(std::string_view sql, std::span<const SqlValue> params) {
  if (held.db == this) {
    auto r = held.conn->exec(sql, params);
    if (!r.ok()) return host::fail<PgConnection::Outcome>(failure(r.err, held.conn->broken()));
    reachable();
    return r;
  }
  auto conn = take();
  if (!conn.ok()) return host::fail<PgConnection::Outcome>(conn.err);
  auto r = conn.value->exec(sql, params);
  const bool lost = conn.value->broken();
  give(std::move(conn.value));
  if (!r.ok()) return host::fail<PgConnection::Outcome>(failure(r.err, lost));
  reachable();
  return r;
}

Result<std::vector<SqlRow>> PostgresDatabase::queryList(std::string_view sql, std::span<const SqlValue> params) {
  auto r = exec(sql, params);
  if (!r.ok()) return host::fail<std::vector<SqlRow>>(r.err);
  return {std::move(r.value.rows), {}};
}

Result<int> PostgresDatabase::runList(std::string_view sql, std::span<const SqlValue> params) {
  auto r = exec(sql, params);
  if (!r.ok()) return host::fail<int>(r.err);
  return {r.value.changed, {}};
}

Error PostgresDatabase::transaction(const std::function<Error()>& fn) {
  if (held.db == this) return Error("transaction inside a transaction");
  auto conn = take();
  if (!conn.ok()) return conn.err;
  PgConnection& c = *conn.value;
  if (Error err = c.simple("BEGIN")) {
    const bool lost = c.broken();
    give(std::move(conn.value));
    return failure(err, lost);
  }
  held = {this, &c};
  Error err = fn();
  held = {};
  Error end = c.simple(err ? "ROLLBACK" : "COMMIT");
  const bool lost = c.broken();
  give(std::move(conn.value));
  if (err) return err;
  if (end) return failure(end, lost);
  return {};
}

}  // namespace relay
