/*
 * Keeps accounts, hosts, phones, pair codes and error reports in SQL that is written to run on
 * both SQLite and PostgreSQL. Opening a store first brings the schema up to date, so the other
 * methods can count on the newest tables. Changes that must hold together run in one transaction
 * or are a single statement, and the foreign keys clear away what hangs on a deleted row. Host
 * secrets, passwords and pair codes are stored as digests, so their clear text cannot be read
 * back; phone tokens are stored as they are.
 */
#include "store.h"

#include "pair_code_text.h"
#include "secrets.h"

namespace relay {

namespace {

// One step from a schema version to the next: its statements, then what SQL alone cannot do.
struct Migration {
  // Run in order, each entry as a statement of its own.
  std::vector<const char*> sql;
  // Runs after the step's last statement and within the same transaction, so its failure undoes
  // the step as well; null when the SQL is enough.
  Error (*after)(Database&) = nullptr;
};

// Pair codes were kept as typed; from version 2 only their digests are, under the canonical form.
Error digestPairCodes(Database& db) {
  // The column has its new name by now but still holds the clear codes. All rows are read before
  // the first update, and the old value, being the primary key, finds its row again.
  auto rows = db.query("SELECT code_sha256 FROM pair_codes");
  if (!rows.ok()) return rows.err;
  for (const auto& row : rows.value) {
    const std::string clear = sqlText(row[0]);
    if (auto r = db.run("UPDATE pair_codes SET code_sha256 = ? WHERE code_sha256 = ?", {pairCodeDigest(clear), clear});
        !r.ok())
      return r.err;
  }
  return {};
}

// PostgreSQL has no rowid; a serial column of that name keeps "ORDER BY rowid" meaning the order of insertion.
Error rowOrderOnPostgres(Database& db) {
  // SQLite's tables have a rowid already.
  if (db.dialect() != Dialect::postgresql) return {};
  for (const char* sql :
       {"ALTER TABLE hosts ADD COLUMN rowid BIGSERIAL", "ALTER TABLE phones ADD COLUMN rowid BIGSERIAL"})
    if (auto r = db.run(sql); !r.ok()) return r.err;
  return {};
}

// Each step brings the schema from its index to the next version, the same steps on both backends (SQLite
// counts them in PRAGMA user_version, PostgreSQL in schema_migrations). Times are BIGINT: PostgreSQL's INTEGER
// has 32 bits, and SQLite reads BIGINT as INTEGER.
const std::vector<Migration> kMigrations = {
    {{
        "CREATE TABLE accounts(account TEXT PRIMARY KEY, salt TEXT NOT NULL, pw_hash TEXT NOT NULL,"
        " rounds INTEGER NOT NULL)",
        "CREATE TABLE hosts(host_id TEXT PRIMARY KEY, secret_sha256 TEXT NOT NULL, name TEXT NOT NULL,"
        " owner TEXT REFERENCES accounts(account) ON DELETE SET NULL)",
        "CREATE TABLE sessions(session_sha256 TEXT PRIMARY KEY,"
        " account TEXT NOT NULL REFERENCES accounts(account) ON DELETE CASCADE, expires BIGINT NOT NULL)",
        "CREATE TABLE phones(token TEXT PRIMARY KEY,"
        " host_id TEXT NOT NULL REFERENCES hosts(host_id) ON DELETE CASCADE, name TEXT NOT NULL,"
        " added BIGINT NOT NULL, role TEXT NOT NULL CHECK(role IN ('owner','control','view')),"
        " exp BIGINT NOT NULL, account TEXT NOT NULL DEFAULT '', device TEXT NOT NULL DEFAULT '')",
        "CREATE INDEX phones_by_host ON phones(host_id, added)",
        "CREATE TABLE pair_codes(code TEXT PRIMARY KEY,"
        " host_id TEXT NOT NULL REFERENCES hosts(host_id) ON DELETE CASCADE, role TEXT NOT NULL,"
        " hours INTEGER NOT NULL, transfer INTEGER NOT NULL, expires BIGINT NOT NULL)",
        "CREATE TABLE adderr(host_id TEXT NOT NULL REFERENCES hosts(host_id) ON DELETE CASCADE,"
        " received BIGINT NOT NULL, t BIGINT NOT NULL, t0 BIGINT NOT NULL, n BIGINT NOT NULL,"
        " v TEXT NOT NULL, m TEXT NOT NULL, c TEXT NOT NULL, e TEXT NOT NULL)",
     },
     rowOrderOnPostgres},
    {{"ALTER TABLE pair_codes RENAME COLUMN code TO code_sha256"}, digestPairCodes},
    // Several relay nodes on one database: the live nodes, and which one holds each host's control socket.
    {{
        "CREATE TABLE nodes(node_id TEXT PRIMARY KEY, url TEXT NOT NULL, lease_until BIGINT NOT NULL)",
        "CREATE TABLE host_nodes(host_id TEXT PRIMARY KEY REFERENCES hosts(host_id) ON DELETE CASCADE,"
        " node_id TEXT NOT NULL, quick_url TEXT NOT NULL DEFAULT '', lease_until BIGINT NOT NULL)",
        "CREATE INDEX host_nodes_by_node ON host_nodes(node_id)",
    }},
};

// Any number: only the relay takes this lock, so that two relays starting at once do not both migrate.
constexpr std::int64_t kMigrationLock = 0x636f7276616e65;

// The steps done, read under the lock that keeps other relays from migrating meanwhile.
Result<size_t> stepsDone(Database& db) {
  // No lock is needed here: the transaction around this began with BEGIN IMMEDIATE, which lets in
  // one writer at a time.
  if (db.dialect() == Dialect::sqlite) {
    auto version = db.query("PRAGMA user_version");
    if (!version.ok()) return host::fail<size_t>(version.err);
    return {static_cast<size_t>(sqlInt(version.value.at(0).at(0))), {}};
  }
  // The lock lasts until the transaction ends, so this must be called inside one. A second relay
  // waits here until the first has committed, then reads the version that one wrote. It comes
  // before CREATE TABLE because two sessions creating the same table at once can collide in spite
  // of IF NOT EXISTS.
  if (auto r = db.query("SELECT pg_advisory_xact_lock(?)", {kMigrationLock}); !r.ok()) return host::fail<size_t>(r.err);
  if (auto r = db.run("CREATE TABLE IF NOT EXISTS schema_migrations(version INTEGER PRIMARY KEY, applied_at BIGINT)");
      !r.ok())
    return host::fail<size_t>(r.err);
  // max() over an empty table is NULL, which coalesce turns into 0: no step done yet.
  auto version = db.query("SELECT coalesce(max(version), 0) FROM schema_migrations");
  if (!version.ok()) return host::fail<size_t>(version.err);
  return {static_cast<size_t>(sqlInt(version.value.at(0).at(0))), {}};
}

// Records the steps in the same transaction that made them. Going from 1 to 3, SQLite's counter is
// set to 3 at once, while PostgreSQL gets a row for 2 and one for 3.
Error countSteps(Database& db, size_t done, size_t now) {
  if (done == now) return {};
  // PRAGMA takes no parameters; the number is ours.
  if (db.dialect() == Dialect::sqlite) return db.run("PRAGMA user_version=" + std::to_string(now)).err;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
  for (size_t v = done + 1; v <= now; ++v)
    if (auto r = db.run("INSERT INTO schema_migrations(version, applied_at) VALUES(?, ?)",
                        {static_cast<std::int64_t>(v), std::int64_t{ms}});
        !r.ok())
      return r.err;
  return {};
}

// Takes columns by position: host id, name, owner. A query that feeds this must select them first
// and in that order; further columns, such as the digest in checkHost, are ignored.
HostRecord hostFrom(const SqlRow& row) { return {sqlText(row[0]), sqlText(row[1]), sqlText(row[2])}; }

}  // namespace

Result<std::unique_ptr<Store>> Store::open(const std::string& target, const DatabaseOptions& options) {
  auto db = openDatabase(target, options);
  if (!db.ok()) return host::fail<std::unique_ptr<Store>>(db.err);
  std::unique_ptr<Store> store(new Store(std::move(db.value)));
  // A store is handed out only once its schema is current; if the migration fails, the store goes
  // with its database connection.
  if (Error err = store->migrate()) return host::fail<std::unique_ptr<Store>>(err.wrap("migrate"));
  return {std::move(store), {}};
}

// One transaction spans all the steps, so a failure leaves the schema at the version it had. A
// database at version 1 runs kMigrations[1] and [2] and is then at 3. Versions are positions in
// that list: new steps go at its end, and a step that databases have already run must keep its
// place and content.
Error Store::migrate() {
  return db_->transaction([&]() -> Error {
    auto steps = stepsDone(*db_);
    if (!steps.ok()) return steps.err;
    const size_t done = steps.value;
    // A newer relay has changed the schema in ways this one does not know. Without this check the
    // loop would do nothing and the store would open on tables it may misread.
    if (done > kMigrations.size()) return Error("database is newer than this program");
    for (size_t v = done; v < kMigrations.size(); ++v) {
      for (const char* sql : kMigrations[v].sql)
        if (auto r = db_->run(sql); !r.ok()) return r.err;
      if (kMigrations[v].after)
        if (Error err = kMigrations[v].after(*db_)) return err;
    }
    return countSteps(*db_, done, kMigrations.size());
  });
}

// The secret leaves here in clear once, in the result; the table gets its digest, so a lost secret
// cannot be looked up. The id has 32 hex digits, the secret 64.
Result<Store::NewHost> Store::addHost(const std::string& name) {
  auto id = randomHex(16);
  auto secret = randomHex(32);
  if (!id.ok() || !secret.ok()) return host::fail<NewHost>(id.err ? id.err : secret.err);
  auto r = db_->run("INSERT INTO hosts(host_id, secret_sha256, name) VALUES(?, ?, ?)",
                    {id.value, sha256Hex(secret.value), name});
  if (!r.ok()) return host::fail<NewHost>(r.err);
  return {NewHost{id.value, secret.value}, {}};
}

Found<HostRecord> Store::checkHost(const std::string& hostId, const std::string& secret) {
  auto rows = db_->query("SELECT host_id, name, coalesce(owner, ''), secret_sha256 FROM hosts WHERE host_id = ?",
                         {hostId});
  if (!rows.ok()) return notFound<HostRecord>(rows.err);
  // An unknown host and a wrong secret give the same empty answer, so the caller cannot tell them
  // apart; a database failure is reported as an error instead. The test for no rows must stay
  // first, as the comparison reads row 0.
  if (rows.value.empty() || !sameSecret(sha256Hex(secret), sqlText(rows.value[0][3]))) return {};
  return {hostFrom(rows.value[0]), {}};
}

Found<HostRecord> Store::findHost(const std::string& hostId) {
  auto rows = db_->query("SELECT host_id, name, coalesce(owner, '') FROM hosts WHERE host_id = ?", {hostId});
  if (!rows.ok()) return notFound<HostRecord>(rows.err);
  if (rows.value.empty()) return {};
  return {hostFrom(rows.value[0]), {}};
}

// Gives the tokens it removed, so that the caller can end the access of those phones. Phones with
// another role or another account stay.
Result<std::vector<std::string>> Store::unbindOwner(const std::string& hostId) {
  std::vector<std::string> removed;
  Error err = db_->transaction([&]() -> Error {
    // Holds the host's row, so that its owner cannot change between the SELECT and the UPDATE
    // below.
    if (Error locked = lockHost(hostId)) return locked;
    // Must run before the owner is cleared, since it compares with it. For a host without an owner
    // the comparison is with NULL and matches nothing, so no phone is removed.
    auto rows = db_->query(
        "SELECT p.token FROM phones p JOIN hosts h ON h.host_id = p.host_id"
        " WHERE p.host_id = ? AND p.role = 'owner' AND p.account = h.owner",
        {hostId});
    if (!rows.ok()) return rows.err;
    for (const auto& row : rows.value) {
      removed.push_back(sqlText(row[0]));
      if (auto r = db_->run("DELETE FROM phones WHERE token = ?", {sqlText(row[0])}); !r.ok()) return r.err;
    }
    auto r = db_->run("UPDATE hosts SET owner = NULL WHERE host_id = ?", {hostId});
    return r.err;
  });
  // The deletions were rolled back, so the tokens gathered so far are not given out.
  if (err) return host::fail<std::vector<std::string>>(err);
  return {std::move(removed), {}};
}

// For an account that exists this sets a new password with a new salt. It updates the row in
// place: deleting and inserting it would end the account's sessions and unbind its hosts through
// the foreign keys.
Error Store::addAccount(const std::string& account, const std::string& password) {
  auto hash = hashPassword(password);
  if (!hash.ok()) return hash.err;
  auto r = db_->run(
      "INSERT INTO accounts(account, salt, pw_hash, rounds) VALUES(?, ?, ?, ?)"
      " ON CONFLICT(account) DO UPDATE SET salt = excluded.salt, pw_hash = excluded.pw_hash,"
      " rounds = excluded.rounds",
      {account, hash.value.salt, hash.value.hash, std::int64_t{hash.value.rounds}});
  return r.err;
}

// The foreign keys do the rest: the account's sessions are deleted and its hosts are left without
// an owner. phones.account is plain text without a reference, so rows in phones stay. False means
// that there was no such account.
Result<bool> Store::deleteAccount(const std::string& account) {
  auto r = db_->run("DELETE FROM accounts WHERE account = ?", {account});
  if (!r.ok()) return host::fail<bool>(r.err);
  return {r.value > 0, {}};
}

Result<bool> Store::checkPassword(const std::string& account, const std::string& password) {
  // An unknown account costs the same PBKDF2 work as a known one, so the answer's time tells nothing.
  static const PasswordHash unknown{std::string(32, '0'), std::string(), kPasswordRounds};
  auto rows = db_->query("SELECT salt, pw_hash, rounds FROM accounts WHERE account = ?", {account});
  if (!rows.ok()) return host::fail<bool>(rows.err);
  if (rows.value.empty()) {
    // The result is dropped; the call is made for the time it takes.
    passwordMatches(password, unknown);
    return {false, {}};
  }
  const auto& row = rows.value[0];
  // The rounds come from the row, so hashes made with another count still match after
  // kPasswordRounds changes.
  return {passwordMatches(password, {sqlText(row[0]), sqlText(row[1]), static_cast<int>(sqlInt(row[2]))}), {}};
}

// Oldest first, with rowid deciding between phones of equal "added". The selected columns are in
// the order in which the braces below fill a Phone, so the two must change together.
Result<std::vector<Phone>> Store::phones(const std::string& hostId) {
  auto rows = db_->query(
      "SELECT token, name, role, account, device, added, exp FROM phones WHERE host_id = ? ORDER BY added, rowid",
      {hostId});
  std::vector<Phone> out;
  if (!rows.ok()) return host::fail<std::vector<Phone>>(rows.err);
  for (const auto& r : rows.value)
    out.push_back({sqlText(r[0]), sqlText(r[1]), sqlText(r[2]), sqlText(r[3]), sqlText(r[4]), sqlInt(r[5]),
                   sqlInt(r[6])});
  return {std::move(out), {}};
}

// Fails for a token that is already there and for a host that does not exist: the primary key and
// the foreign key refuse them.
Error Store::addPhone(const std::string& hostId, const Phone& p) {
  auto r = db_->run(
      "INSERT INTO phones(token, host_id, name, added, role, exp, account, device) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
      {p.token, hostId, p.name, p.added, p.role, p.exp, p.account, p.device});
  return r.err;
}

// An empty token means all phones of the host. A given token is removed only if it belongs to this
// host; otherwise the list comes back empty, without an error.
Result<std::vector<std::string>> Store::removePhones(const std::string& hostId, const std::string& token) {
  // One statement, so what it gives is exactly what went.
  auto rows = token.empty() ? db_->query("DELETE FROM phones WHERE host_id = ? RETURNING token", {hostId})
                            : db_->query("DELETE FROM phones WHERE host_id = ? AND token = ? RETURNING token",
                                         {hostId, token});
  if (!rows.ok()) return host::fail<std::vector<std::string>>(rows.err);
  std::vector<std::string> removed;
  for (const auto& row : rows.value) removed.push_back(sqlText(row[0]));
  return {std::move(removed), {}};
}

// Gives the code in clear, the only time it can be had. With now = 1000 and ttl = 500 it expires
// at 1500: still good at 1500, refused from 1501.
Result<std::string> Store::newPairCode(const PairCode& code, std::int64_t now, std::int64_t ttl) {
  std::string made;
  Error err = db_->transaction([&]() -> Error {
    // Expired codes go first, so that their digests are free for new ones.
    if (auto r = db_->run("DELETE FROM pair_codes WHERE expires < ?", {now}); !r.ok()) return r.err;
    for (int attempt = 0; attempt < 100; ++attempt) {
      auto text = newPairCodeText();
      if (!text.ok()) return text.err;
      // A digest already in the table makes this insert nothing and report 0 changes, and the loop
      // tries another code. A plain INSERT would fail instead, and on PostgreSQL a failed
      // statement spoils the whole transaction.
      auto r = db_->run(
          "INSERT INTO pair_codes(code_sha256, host_id, role, hours, transfer, expires)"
          " VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING",
          {pairCodeDigest(text.value), code.hostId, code.role, std::int64_t{code.hours},
           std::int64_t{code.transfer ? 1 : 0}, now + ttl});
      if (!r.ok()) return r.err;
      if (r.value == 1) {
        made = text.value;
        return {};
      }
    }
    // The bound keeps a nearly full code space from holding the transaction forever.
    return Error("no free pair code");
  });
  if (err) return host::fail<std::string>(err);
  return {made, {}};
}

// A code works once. The owner flag must agree with the code's role; if it does not, the row stays
// and can still be taken by the right kind of call. A wrong, used, mismatched or expired code
// gives the same empty answer.
Found<PairCode> Store::takePairCode(const std::string& code, std::int64_t now, bool owner) {
  // Text that has no canonical form cannot match a code, so the database is not asked.
  if (canonicalPairCode(code).empty()) return {};
  // Taken by one conditional DELETE: of two relays taking the same code at once, one gets its row.
  auto rows = db_->query(
      "DELETE FROM pair_codes WHERE code_sha256 = ? AND (role = 'owner') = ?"
      " RETURNING host_id, role, hours, transfer, expires",
      {pairCodeDigest(code), std::int64_t{owner ? 1 : 0}});
  if (!rows.ok()) return notFound<PairCode>(rows.err);
  if (rows.value.empty()) return {};
  const auto& r = rows.value[0];
  // The DELETE does not look at the time, so an expired code is used up here as well, but nothing
  // is given for it.
  if (sqlInt(r[4]) < now) return {};
  return {PairCode{code, sqlText(r[0]), sqlText(r[1]), static_cast<int>(sqlInt(r[2])), sqlInt(r[3]) != 0}, {}};
}

// All items are stored or none, each with the same time of receipt.
Error Store::addErrors(const std::string& hostId, std::int64_t received, const std::vector<AddErrItem>& items) {
  return db_->transaction([&]() -> Error {
    for (const auto& i : items) {
      auto r = db_->run("INSERT INTO adderr(host_id, received, t, t0, n, v, m, c, e) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
                        {hostId, received, i.t, i.t0, i.n, i.v, i.m, i.c, i.e});
      if (!r.ok()) return r.err;
    }
    return {};
  });
}

Result<std::int64_t> Store::errorCount(const std::string& hostId) {
  auto rows = db_->query("SELECT count(*) FROM adderr WHERE host_id = ?", {hostId});
  if (!rows.ok()) return host::fail<std::int64_t>(rows.err);
  // count(*) gives one row even when nothing matches, so at(0) holds and the answer is 0.
  return {sqlInt(rows.value.at(0).at(0)), {}};
}

// Only of use inside a transaction, whose end releases the row. A host that does not exist locks
// nothing and is not an error.
Error Store::lockHost(const std::string& hostId) {
  // SQLite's transactions take the whole database for writing at BEGIN; PostgreSQL locks the one row.
  if (db_->dialect() != Dialect::postgresql) return {};
  return db_->query("SELECT host_id FROM hosts WHERE host_id = ? FOR UPDATE", {hostId}).err;
}

}  // namespace relay
