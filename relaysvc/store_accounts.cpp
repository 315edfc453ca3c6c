// The parts of the store that concern accounts and phones: ownership, sessions, owner phones, expiry.
#include "secrets.h"
#include "store.h"

namespace relay {

namespace {
// Reads by position, so it fits only queries that begin with kPhoneColumns; extra columns may
// follow.
Phone phoneFrom(const SqlRow& r) {
  return {sqlText(r[0]), sqlText(r[1]), sqlText(r[2]), sqlText(r[3]), sqlText(r[4]), sqlInt(r[5]), sqlInt(r[6])};
}
// The order must match both phoneFrom and the fields of Phone. Swapping two text columns would
// still compile and would silently mix up their values.
constexpr const char* kPhoneColumns = "token, name, role, account, device, added, exp";
}  // namespace

// Works like unbindOwner, but puts a new account in place of the old one. Phones paired with a
// share code are kept.
Result<std::vector<std::string>> Store::setOwner(const std::string& hostId, const std::string& account) {
  std::vector<std::string> removed;
  Error err = db_->transaction([&]() -> Error {
    // The last condition makes binding to the same account again harmless: no phones are dropped.
    // A host without an owner also matches nothing, since comparisons with NULL are not true.
    auto rows = db_->query(
        "SELECT p.token FROM phones p JOIN hosts h ON h.host_id = p.host_id"
        " WHERE p.host_id = ? AND p.role = 'owner' AND p.account = h.owner AND h.owner <> ?",
        {hostId, account});
    if (!rows.ok()) return rows.err;
    for (const auto& row : rows.value) {
      removed.push_back(sqlText(row[0]));
      if (auto r = db_->run("DELETE FROM phones WHERE token = ?", {sqlText(row[0])}); !r.ok()) return r.err;
    }
    return db_->run("UPDATE hosts SET owner = ? WHERE host_id = ?", {account, hostId}).err;
  });
  if (err) return host::fail<std::vector<std::string>>(err);
  return {std::move(removed), {}};
}

// Needs no ifnull around owner, because the WHERE clause leaves out rows where it is NULL.
std::vector<HostRecord> Store::hostsOf(const std::string& account) {
  std::vector<HostRecord> out;
  auto rows = db_->query("SELECT host_id, name, owner FROM hosts WHERE owner = ? ORDER BY rowid", {account});
  if (!rows.ok()) return out;
  for (const auto& r : rows.value) out.push_back({sqlText(r[0]), sqlText(r[1]), sqlText(r[2])});
  return out;
}

// Returns the plain session value once; the table gets its digest, so it cannot be looked up again
// later.
Result<std::string> Store::newSession(const std::string& account, std::int64_t expires) {
  auto session = randomHex(32);
  if (!session.ok()) return session;
  auto r = db_->run("INSERT INTO sessions(session_sha256, account, expires) VALUES(?, ?, ?)",
                    {sha256Hex(session.value), account, expires});
  if (!r.ok()) return host::fail<std::string>(r.err);
  return session;
}

std::optional<std::string> Store::sessionAccount(const std::string& session, std::int64_t now) {
  if (session.empty()) return std::nullopt;
  // Looked up by digest: an index match on a hash of the secret, not the secret itself.
  auto rows = db_->query("SELECT account, expires FROM sessions WHERE session_sha256 = ?", {sha256Hex(session)});
  // A session is still good at the very millisecond it expires and ends one later. An expired row
  // is refused here but not deleted.
  if (!rows.ok() || rows.value.empty() || sqlInt(rows.value[0][1]) < now) return std::nullopt;
  return sqlText(rows.value[0][0]);
}

// Does not look at exp, so an expired phone is found too and the caller must check the time
// itself.
std::optional<std::pair<std::string, Phone>> Store::findPhone(const std::string& token) {
  if (token.empty()) return std::nullopt;
  auto rows = db_->query(std::string("SELECT ") + kPhoneColumns + ", host_id FROM phones WHERE token = ?", {token});
  if (!rows.ok() || rows.value.empty()) return std::nullopt;
  // host_id was added after the seven shared columns, hence index 7.
  return std::pair{sqlText(rows.value[0][7]), phoneFrom(rows.value[0])};
}

// Lets a caller reuse the token of a device that is already paired instead of adding a second
// phone. Expiry is not checked.
std::optional<Phone> Store::ownerPhone(const std::string& hostId, const std::string& account,
                                       const std::string& device) {
  auto rows = db_->query(std::string("SELECT ") + kPhoneColumns +
                             " FROM phones WHERE host_id = ? AND account = ? AND device = ? AND role = 'owner'",
                         {hostId, account, device});
  if (!rows.ok() || rows.value.empty()) return std::nullopt;
  return phoneFrom(rows.value[0]);
}

// An exp of 0 means the phone does not expire, hence exp > 0. Because the end is excluded, windows
// that follow each other report a phone once: 2000 is outside [1000, 2000) and inside [2000,
// 3000).
std::vector<std::pair<std::string, std::string>> Store::expiring(std::int64_t from, std::int64_t to) {
  std::vector<std::pair<std::string, std::string>> out;
  auto rows = db_->query("SELECT host_id, token FROM phones WHERE exp > 0 AND exp >= ? AND exp < ?", {from, to});
  if (!rows.ok()) return out;
  for (const auto& r : rows.value) out.emplace_back(sqlText(r[0]), sqlText(r[1]));
  return out;
}

std::optional<std::int64_t> Store::nextExpiry(std::int64_t t) {
  auto rows = db_->query("SELECT min(exp) FROM phones WHERE exp > 0 AND exp >= ?", {t});
  // min() over no rows still returns one row, holding NULL, so the type of the value tells whether
  // there is an expiry.
  if (!rows.ok() || rows.value.empty() || !std::holds_alternative<std::int64_t>(rows.value[0][0]))
    return std::nullopt;
  return sqlInt(rows.value[0][0]);
}

}  // namespace relay
