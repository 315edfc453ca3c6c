// The parts of the store that concern accounts and phones: ownership, sessions, owner phones, expiry.
#include "secrets.h"
#include "store.h"

namespace relay {

namespace {
// Columns are read by position, so the order here must match kPhoneColumns: index 5 is added,
// index 6 is exp. A query that needs more columns has to append them after these seven, as
// findPhone does with host_id at index 7.
Phone phoneFrom(const SqlRow& r) {
  return {sqlText(r[0]), sqlText(r[1]), sqlText(r[2]), sqlText(r[3]), sqlText(r[4]), sqlInt(r[5]), sqlInt(r[6])};
}
constexpr const char* kPhoneColumns = "token, name, role, account, device, added, exp";
}  // namespace

// Reads the former owner's phones, deletes them one by one and then writes the new owner, all in
// one transaction. Tokens gathered before a failure are dropped, and the caller gets only the
// error.
Result<std::vector<std::string>> Store::setOwner(const std::string& hostId, const std::string& account) {
  std::vector<std::string> removed;
  Error err = db_->transaction([&]() -> Error {
    if (Error locked = lockHost(hostId)) return locked;
    // The join compares with the owner still stored in hosts, so this must run before the UPDATE
    // below. With owner "ann", binding to "bob" selects ann's owner phones, while binding to "ann"
    // again selects none. A NULL owner matches nothing either.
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

Result<std::vector<HostRecord>> Store::hostsOf(const std::string& account) {
  auto rows = db_->query("SELECT host_id, name, owner FROM hosts WHERE owner = ? ORDER BY rowid", {account});
  if (!rows.ok()) return host::fail<std::vector<HostRecord>>(rows.err);
  std::vector<HostRecord> out;
  for (const auto& r : rows.value) out.push_back({sqlText(r[0]), sqlText(r[1]), sqlText(r[2])});
  return {std::move(out), {}};
}

Result<std::string> Store::newSession(const std::string& account, std::int64_t expires) {
  auto session = randomHex(32);
  if (!session.ok()) return session;
  auto r = db_->run("INSERT INTO sessions(session_sha256, account, expires) VALUES(?, ?, ?)",
                    {sha256Hex(session.value), account, expires});
  if (!r.ok()) return host::fail<std::string>(r.err);
  // Only the digest was stored, so this return is the one chance to hand out the session itself.
  return session;
}

Found<std::string> Store::sessionAccount(const std::string& session, std::int64_t now) {
  // An empty result without an error: ok() is true, yet the result tests as false.
  if (session.empty()) return {};
  // Looked up by digest: an index match on a hash of the secret, not the secret itself.
  auto rows = db_->query("SELECT account, expires FROM sessions WHERE session_sha256 = ?", {sha256Hex(session)});
  if (!rows.ok()) return notFound<std::string>(rows.err);
  // The expiry millisecond still counts as live: with expires 1000, the session is found at now
  // 1000 and not at 1001. The expired row is left in the table.
  if (rows.value.empty() || sqlInt(rows.value[0][1]) < now) return {};
  return {sqlText(rows.value[0][0]), {}};
}

Found<std::pair<std::string, Phone>> Store::findPhone(const std::string& token) {
  if (token.empty()) return {};
  // The phone is returned whatever its exp, so a caller that cares about expiry must compare it
  // itself.
  auto rows = db_->query(std::string("SELECT ") + kPhoneColumns + ", host_id FROM phones WHERE token = ?", {token});
  if (!rows.ok()) return notFound<std::pair<std::string, Phone>>(rows.err);
  if (rows.value.empty()) return {};
  return {std::pair{sqlText(rows.value[0][7]), phoneFrom(rows.value[0])}, {}};
}

// Should several rows match, the earliest added wins, with rowid settling ties, so repeated
// lookups agree on one phone.
Found<Phone> Store::ownerPhone(const std::string& hostId, const std::string& account, const std::string& device) {
  auto rows = db_->query(std::string("SELECT ") + kPhoneColumns +
                             " FROM phones WHERE host_id = ? AND account = ? AND device = ? AND role = 'owner'"
                             " ORDER BY added, rowid",
                         {hostId, account, device});
  if (!rows.ok()) return notFound<Phone>(rows.err);
  if (rows.value.empty()) return {};
  return {phoneFrom(rows.value[0]), {}};
}

Result<std::pair<Phone, bool>> Store::ownerPhoneOrAdd(const std::string& hostId, const Phone& made) {
  std::pair<Phone, bool> out;
  // Under the host's lock, so that two requests for the same device make one phone, not two.
  Error err = db_->transaction([&]() -> Error {
    if (Error locked = lockHost(hostId)) return locked;
    auto have = ownerPhone(hostId, made.account, made.device);
    // A failed lookup must not pass for "none yet", or a second phone could be added for the
    // device.
    if (!have.ok()) return have.err;
    if (have) {
      // The stored phone wins and made is discarded, so callers must use the returned token, not
      // the one they generated.
      out = {*have, false};
      return {};
    }
    out = {made, true};
    return addPhone(hostId, made);
  });
  if (err) return host::fail<std::pair<Phone, bool>>(err);
  return {std::move(out), {}};
}

Result<std::vector<std::pair<std::string, std::string>>> Store::expiring(std::int64_t from, std::int64_t to) {
  using List = std::vector<std::pair<std::string, std::string>>;
  // The exp > 0 test keeps out phones with exp 0 even when from is 0. Adjoining ranges share no
  // phone: exp 2000 is left out of [1000, 2000) and comes with [2000, 3000).
  auto rows = db_->query("SELECT host_id, token FROM phones WHERE exp > 0 AND exp >= ? AND exp < ?", {from, to});
  if (!rows.ok()) return host::fail<List>(rows.err);
  List out;
  for (const auto& r : rows.value) out.emplace_back(sqlText(r[0]), sqlText(r[1]));
  return {std::move(out), {}};
}

Found<std::int64_t> Store::nextExpiry(std::int64_t t) {
  auto rows = db_->query("SELECT min(exp) FROM phones WHERE exp > 0 AND exp >= ?", {t});
  if (!rows.ok()) return notFound<std::int64_t>(rows.err);
  // min() over no matching rows still yields one row, holding NULL, so the type is tested as well
  // as the row count. With expiries 0, 500 and 900, t = 600 gives 900 and t = 901 gives nothing.
  if (rows.value.empty() || !std::holds_alternative<std::int64_t>(rows.value[0][0])) return {};
  return {sqlInt(rows.value[0][0]), {}};
}

}  // namespace relay
