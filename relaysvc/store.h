#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database.h"

namespace relay {

// One paired phone of a host.
struct Phone {
  std::string token, name, role, account, device;
  std::int64_t added = 0, exp = 0;
};

// What a lookup found, nothing, or the error that kept it from looking (the database out of reach): tested as
// a bool it says whether something was found.
template <class T>
struct Found {
  std::optional<T> value;
  Error err;

  bool ok() const { return !err; }
  explicit operator bool() const { return value.has_value(); }
  const T* operator->() const { return &*value; }
  T* operator->() { return &*value; }
  const T& operator*() const { return *value; }
  T& operator*() { return *value; }
};

template <class T>
Found<T> notFound(Error err = {}) {
  return {std::nullopt, std::move(err)};
}

struct HostRecord {
  std::string hostId, name, owner;  // owner "" when none
};

struct PairCode {
  std::string code, hostId, role;
  int hours = 0;
  bool transfer = false;
};

// A relay node as the others reach it.
struct NodeRef {
  std::string nodeId, url;
};

// The node that holds a host's control socket, and the host's quick tunnel URL as that node was told it.
struct HostClaim {
  std::string nodeId, url, quickUrl;
};

// One add-on error report line.
struct AddErrItem {
  std::int64_t t = 0, t0 = 0, n = 0;
  std::string v, m, c, e;
};

// The relay's records: hosts, accounts and their sessions, phones, pair codes and error reports. Times are
// milliseconds since 1970 as the caller's clock gives them.
class Store {
 public:
  // Opens the database (a SQLite file or a PostgreSQL address, database.h) and brings its tables to the
  // current version. Every call below may fail for the database's sake; such a failure is its error.
  static Result<std::unique_ptr<Store>> open(const std::string& target, const DatabaseOptions& options = {});

  // Hosts. The secret is kept only as its digest.
  struct NewHost {
    std::string hostId, secret;
  };
  Result<NewHost> addHost(const std::string& name);
  // The host when the pair is right.
  Found<HostRecord> checkHost(const std::string& hostId, const std::string& secret);
  Found<HostRecord> findHost(const std::string& hostId);
  // Clears the owner and removes that account's owner phones of the host; gives the removed tokens.
  Result<std::vector<std::string>> unbindOwner(const std::string& hostId);

  // Accounts and sign-in sessions.
  Error addAccount(const std::string& account, const std::string& password);
  // False when there was no such account.
  Result<bool> deleteAccount(const std::string& account);
  // Takes the same time for an unknown account as for a wrong password.
  Result<bool> checkPassword(const std::string& account, const std::string& password);

  // Phones, in pairing order.
  Result<std::vector<Phone>> phones(const std::string& hostId);
  Error addPhone(const std::string& hostId, const Phone& phone);
  // Removes one phone of the host (all when token is empty); gives the removed tokens.
  Result<std::vector<std::string>> removePhones(const std::string& hostId, const std::string& token);

  // Binds the host to the account; the former owner's owner phones of the host go. Gives the removed tokens.
  Result<std::vector<std::string>> setOwner(const std::string& hostId, const std::string& account);
  // The hosts the account owns.
  Result<std::vector<HostRecord>> hostsOf(const std::string& account);

  // Sign-in sessions, kept as their digest.
  Result<std::string> newSession(const std::string& account, std::int64_t expires);
  // The account of a live session.
  Found<std::string> sessionAccount(const std::string& session, std::int64_t now);

  // A phone by its token, with the host it belongs to.
  Found<std::pair<std::string, Phone>> findPhone(const std::string& token);
  // The owner phone an account made for a device of a host.
  Found<Phone> ownerPhone(const std::string& hostId, const std::string& account, const std::string& device);
  // The account's owner phone for a device of the host, added as made when there is none yet (true then).
  Result<std::pair<Phone, bool>> ownerPhoneOrAdd(const std::string& hostId, const Phone& made);

  // Phones whose expiry lies in [from, to), as host id and token.
  Result<std::vector<std::pair<std::string, std::string>>> expiring(std::int64_t from, std::int64_t to);
  // The earliest expiry at or after t.
  Found<std::int64_t> nextExpiry(std::int64_t t);

  // Pair codes (pair_code_text.h), kept only as digests, unique among live codes, valid for ttl ms. Gives the
  // code in its shown form.
  Result<std::string> newPairCode(const PairCode& code, std::int64_t now, std::int64_t ttl);
  // Takes a live code away (single use), as typed: an owner code when owner, else a share code; other codes
  // stay.
  Found<PairCode> takePairCode(const std::string& code, std::int64_t now, bool owner);

  Error addErrors(const std::string& hostId, std::int64_t received, const std::vector<AddErrItem>& items);
  // How many error lines the host has stored; for tests and inspection.
  Result<std::int64_t> errorCount(const std::string& hostId);

  // Nodes (store_nodes.cpp). Leases are wall-clock ms since 1970, whatever the caller's test clock says: they
  // are compared across processes. A node or claim past its lease is gone.
  // The node is alive until leaseUntil, and so are its claims.
  Error renewNode(const NodeRef& node, std::int64_t leaseUntil);
  // Drops every claim of the node: what an earlier run of it left behind.
  Error forgetClaims(const std::string& nodeId);
  // Makes the node the host's holder until leaseUntil; gives the live node that held it before, if another.
  Result<std::optional<NodeRef>> claimHost(const std::string& hostId, const std::string& nodeId,
                                           std::int64_t leaseUntil, std::int64_t now);
  // Ends the node's claim of the host; a claim another node made since stays.
  Error releaseHost(const std::string& hostId, const std::string& nodeId);
  Error setClaimQuickUrl(const std::string& hostId, const std::string& nodeId, const std::string& url);
  // The live claim of the host, with its node's URL.
  std::optional<HostClaim> hostClaim(const std::string& hostId, std::int64_t now);
  std::vector<NodeRef> liveNodes(std::int64_t now);
  std::optional<NodeRef> liveNode(const std::string& nodeId, std::int64_t now);

  Database& db() { return *db_; }

 private:
  explicit Store(std::unique_ptr<Database> db) : db_(std::move(db)) {}
  Error migrate();
  // Inside a transaction: holds the host's row until it ends, for steps that read before they write.
  Error lockHost(const std::string& hostId);

  std::unique_ptr<Database> db_;
};

}  // namespace relay
