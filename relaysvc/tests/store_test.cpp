/*
 * Exercises the relay's store: hosts, pair codes, phones, accounts, sessions and error reports.
 * Cases written with TEST_P go through the shared backend fixture, while TEST_F cases use a SQLite
 * file in a temporary folder and may close and reopen it. A test usually acts through the store's
 * methods, then checks either their answers or the raw rows through db(). Times are passed in as
 * plain numbers, so a test can stand exactly on an expiry bound without waiting. The pair code
 * text and PBKDF2 cases need no store.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <regex>

#include "pair_code_text.h"
#include "platform/system.h"
#include "secrets.h"
#include "store.h"
#include "store_backend.h"
#include "test_folder.h"

namespace relay {
namespace {

// The cases every backend must pass.
using StoreTest = test::StoreBackendTest;
RELAY_ON_BOTH_BACKENDS(StoreTest);

// SQLite's own: its file, its pragmas, its schema counter.
struct SqliteStoreTest : ::testing::Test {
  // Member order matters: path is built from folder and store from path. Destruction runs
  // backwards, so the store closes before the folder goes.
  host::test::TempFolder folder;
  std::string path = folder.path() + "/relay.db";
  std::unique_ptr<Store> store = Store::open(path).value;
};

TEST_F(SqliteStoreTest, SchemaVersionAndPragmasHoldAcrossReopening) {
  auto made = store->addHost("pc");
  ASSERT_TRUE(made.ok());
  // The first store is closed before the second opens, so the checks below see what the file kept.
  store.reset();
  auto again = Store::open(path);
  ASSERT_TRUE(again.ok()) << again.err.text();
  auto& db = again.value->db();
  // SQLite keeps user_version and WAL mode in the file, but foreign_keys belongs to the connection
  // and must be switched on at every open.
  EXPECT_EQ(sqlInt(db.query("PRAGMA user_version").value.at(0).at(0)), 3);
  EXPECT_EQ(sqlText(db.query("PRAGMA journal_mode").value.at(0).at(0)), "wal");
  EXPECT_EQ(sqlInt(db.query("PRAGMA foreign_keys").value.at(0).at(0)), 1);
  EXPECT_TRUE(again.value->findHost(made.value.hostId));
}

TEST_P(StoreTest, HostIdsAndSecretsAreRandomHexAndOnlyTheSecretsDigestIsKept) {
  auto a = store->addHost("a").value, b = store->addHost("b").value;
  EXPECT_EQ(a.hostId.size(), 32u);
  EXPECT_EQ(a.secret.size(), 64u);
  EXPECT_EQ(a.hostId.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a.hostId, b.hostId);
  EXPECT_NE(a.secret, b.secret);
  // The raw row shows what is really stored: the digest of the secret, not the secret.
  auto kept = store->db().query("SELECT secret_sha256 FROM hosts WHERE host_id = ?", {a.hostId}).value;
  EXPECT_EQ(sqlText(kept.at(0).at(0)), sha256Hex(a.secret));
  EXPECT_TRUE(store->checkHost(a.hostId, a.secret));
  EXPECT_FALSE(store->checkHost(a.hostId, b.secret));
  // A valid secret of one host must not open another, so the check binds secret and host id
  // together.
  EXPECT_FALSE(store->checkHost(b.hostId, a.secret));
  EXPECT_FALSE(store->checkHost(a.hostId, ""));
}

TEST_P(StoreTest, PairCodesAreEightLettersSingleUseAndExpire) {
  auto h = store->addHost("pc").value;
  PairCode req{"", h.hostId, "view", 24, false};
  // Made at 1000 with a life of 600000, the code ends at 601000. The last takes below try 601001,
  // which is refused, and 601000, which still works.
  auto code = store->newPairCode(req, 1000, 600000);
  ASSERT_TRUE(code.ok());
  // The alphabet is the ten digits and 22 letters, without I, L, O and U, so 32 symbols in each
  // place.
  EXPECT_TRUE(std::regex_match(code.value, std::regex("[0-9A-HJKMNP-TV-Z]{4}-[0-9A-HJKMNP-TV-Z]{4}"))) << code.value;
  auto taken = store->takePairCode(code.value, 2000, false);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->hostId, h.hostId);
  EXPECT_EQ(taken->role, "view");
  EXPECT_EQ(taken->hours, 24);
  // The time is the same as in the first take, so only the earlier use can explain the refusal.
  EXPECT_FALSE(store->takePairCode(code.value, 2000, false)) << "a code is single use";

  auto late = store->newPairCode(req, 1000, 600000).value;
  EXPECT_FALSE(store->takePairCode(late, 601001, false)) << "expired";
  auto edge = store->newPairCode(req, 1000, 600000).value;
  EXPECT_TRUE(store->takePairCode(edge, 601000, false)) << "valid up to its last millisecond";
}

TEST(PairCodeText, TypedFormsMeetTheirCode) {
  struct Case {
    const char* typed;
    const char* canonical;
  } cases[] = {
      {"ABCD-EFGH", "ABCDEFGH"}, {"abcdefgh", "ABCDEFGH"}, {" abcd efgh ", "ABCDEFGH"},
      {"0OoI-iLl1", "00011111"}, {"123456", "123456"},     {"ABCD-EFGU", ""},
      {"ABCD_EFGH", ""},         {"", ""},                 {"ABCD\nEFGH", ""},
      {"0123456789ABCDEFGHJKMNPQRSTVWXYZ0", ""},  // longer than any code
  };
  for (const auto& c : cases) EXPECT_EQ(canonicalPairCode(c.typed), c.canonical) << c.typed;
  // The digest is taken over the canonical form, so every accepted spelling of a code finds the
  // same row.
  EXPECT_EQ(pairCodeDigest("abcd-efgh"), sha256Hex("ABCDEFGH"));
}

TEST_P(StoreTest, CodesAreTakenAsTypedAndKeptOnlyAsDigests) {
  auto h = store->addHost("pc").value;
  auto code = store->newPairCode({"", h.hostId, "control", 1, false}, 0, 600000).value;
  std::string typed = code;
  typed.erase(typed.find('-'), 1);
  // The cast to unsigned char is needed because std::tolower is undefined for negative char
  // values.
  for (char& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  auto kept = store->db().query("SELECT code_sha256 FROM pair_codes").value;
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(sqlText(kept[0][0]), pairCodeDigest(code));
  // Asking for the wrong kind must not use the code up: the next line still takes it.
  EXPECT_FALSE(store->takePairCode(typed, 1, true)) << "a share code is no owner code";
  EXPECT_TRUE(store->takePairCode(typed, 1, false)) << typed;
}

TEST_F(SqliteStoreTest, NoFormOfACodeIsInTheFiles) {
  auto h = store->addHost("pc").value;
  auto code = store->newPairCode({"", h.hostId, "control", 1, false}, 0, 600000).value;
  // Neither form of the code is anywhere in the database's files.
  const std::string bare = canonicalPairCode(code);
  // In WAL mode fresh writes sit in the "-wal" file until a checkpoint, so the main file alone
  // would prove little. The store stays open because closing it could remove that file.
  for (const char* suffix : {"", "-wal"}) {
    auto bytes = host::platform::readFile(path + suffix);
    ASSERT_TRUE(bytes.ok()) << suffix;
    EXPECT_EQ(bytes.value.find(bare), std::string::npos) << suffix;
    EXPECT_EQ(bytes.value.find(code), std::string::npos) << suffix;
  }
}

TEST_F(SqliteStoreTest, ClearCodesOfTheFormerSchemaBecomeDigestsAndStillPair) {
  auto h = store->addHost("pc").value;
  auto& db = store->db();
  // The database as the former version left it: codes in clear under "code", user_version 1.
  ASSERT_TRUE(db.run("ALTER TABLE pair_codes RENAME COLUMN code_sha256 TO code").ok());
  for (const char* later : {"DROP TABLE host_nodes", "DROP TABLE nodes"}) ASSERT_TRUE(db.run(later).ok()) << later;
  // The row is written by SQL because newPairCode would store a digest, not a clear code.
  ASSERT_TRUE(db.run("INSERT INTO pair_codes(code, host_id, role, hours, transfer, expires) VALUES(?, ?, ?, ?, ?, ?)",
                     {std::string("042917"), h.hostId, std::string("view"), std::int64_t{24}, std::int64_t{0},
                      std::int64_t{600000}})
                  .ok());
  // The counter goes back to 1 so that the next open has an upgrade to do; the test then expects
  // it at 3.
  ASSERT_TRUE(db.run("PRAGMA user_version=1").ok());
  store.reset();
  store = Store::open(path).value;
  ASSERT_TRUE(store);
  auto rows = store->db().query("SELECT code_sha256 FROM pair_codes").value;
  ASSERT_EQ(rows.size(), 1u);
  // "042917" is already in canonical form, so its plain SHA-256 is the digest that takePairCode
  // looks for.
  EXPECT_EQ(sqlText(rows[0][0]), sha256Hex("042917"));
  EXPECT_EQ(sqlInt(store->db().query("PRAGMA user_version").value.at(0).at(0)), 3);
  auto taken = store->takePairCode("042917", 1000, false);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->hostId, h.hostId);
}

unsigned modeOf(const std::string& path) {
  struct stat st {};
  // A missing file gives 0, which can never equal 0600, so the callers' comparisons fail for it
  // too.
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

TEST_F(SqliteStoreTest, TheDatabaseAndItsSideFilesAreOwnerOnly) {
  auto h = store->addHost("pc").value;
  // A write makes sure the side files exist before their modes are read.
  ASSERT_TRUE(store->newPairCode({"", h.hostId, "view", 1, false}, 0, 600000).ok());
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(modeOf(path + suffix), 0600u) << suffix;
  // Files an earlier run left readable to all are mended at the next start.
  store.reset();
  // The result of chmod is ignored because SQLite normally deletes "-wal" and "-shm" when the last
  // connection closes.
  for (const char* suffix : {"", "-wal", "-shm"}) ::chmod((path + suffix).c_str(), 0644);
  store = Store::open(path).value;
  ASSERT_TRUE(store);
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(modeOf(path + suffix), 0600u) << suffix;
}

TEST_P(StoreTest, LiveCodesAreUnique) {
  auto h = store->addHost("pc").value;
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    // All the codes share one expiry and none is taken, so all 2000 are live together.
    auto code = store->newPairCode({"", h.hostId, "control", 24, false}, 0, 600000);
    ASSERT_TRUE(code.ok());
    EXPECT_TRUE(seen.insert(code.value).second) << code.value;
  }
}

TEST_P(StoreTest, UnbindRemovesOnlyTheOwnersOwnPhonesOfThatHost) {
  auto h = store->addHost("pc").value, other = store->addHost("pc2").value;
  // addAccount and addPhone give back an error, so false means success here and in the tests
  // below.
  ASSERT_FALSE(store->addAccount("amy", "pw1"));
  ASSERT_FALSE(store->addAccount("ben", "pw2"));
  // There is no WHERE, so both hosts become amy's. That lets the test show that unbinding one
  // leaves the other alone.
  ASSERT_TRUE(store->db().run("UPDATE hosts SET owner = 'amy'").ok());
  ASSERT_FALSE(store->addPhone(h.hostId, {"t1", "amy phone", "owner", "amy", "d1", 1, 0}));
  ASSERT_FALSE(store->addPhone(h.hostId, {"t2", "ben phone", "owner", "ben", "d2", 2, 0}));
  ASSERT_FALSE(store->addPhone(h.hostId, {"t3", "friend", "control", "", "", 3, 99}));
  ASSERT_FALSE(store->addPhone(other.hostId, {"t4", "amy phone", "owner", "amy", "d1", 4, 0}));
  // Only t1 fits on all counts: an owner phone, amy's, on this host. t2 is ben's, t3 is a shared
  // phone and t4 is on the other host.
  auto removed = store->unbindOwner(h.hostId);
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(removed.value, std::vector<std::string>{"t1"});
  EXPECT_EQ(store->findHost(h.hostId)->owner, "");
  EXPECT_EQ(store->findHost(other.hostId)->owner, "amy");
  EXPECT_EQ(store->phones(h.hostId).value.size(), 2u);
  EXPECT_EQ(store->phones(other.hostId).value.size(), 1u);
}

TEST_P(StoreTest, PhonesGoWithTheirHostAndComeInPairingOrder) {
  auto h = store->addHost("pc").value;
  // The later phone is added first, so the order expected below must come from the times 10 and
  // 20, not from insertion.
  ASSERT_FALSE(store->addPhone(h.hostId, {"late", "b", "view", "", "", 20, 0}));
  ASSERT_FALSE(store->addPhone(h.hostId, {"early", "a", "view", "", "", 10, 0}));
  EXPECT_TRUE(store->addPhone(h.hostId, {"bad", "c", "admin", "", "", 30, 0})) << "roles are checked";
  auto list = store->phones(h.hostId).value;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].token, "early");
  // The host is deleted by SQL, past the store's methods, so the database itself has to take the
  // phones along.
  ASSERT_TRUE(store->db().run("DELETE FROM hosts WHERE host_id = ?", {h.hostId}).ok());
  EXPECT_TRUE(store->phones(h.hostId).value.empty());
}

TEST_P(StoreTest, PasswordsArePbkdf2WithTheirOwnSalt) {
  ASSERT_FALSE(store->addAccount("amy", "secret pw"));
  // Both accounts share one password, so only a salt of their own can make the hashes differ.
  ASSERT_FALSE(store->addAccount("ben", "secret pw"));
  auto rows = store->db().query("SELECT salt, pw_hash, rounds FROM accounts ORDER BY account").value;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(sqlText(rows[0][0]), sqlText(rows[1][0]));
  EXPECT_NE(sqlText(rows[0][1]), sqlText(rows[1][1]));
  EXPECT_EQ(sqlText(rows[0][0]).size(), 32u);
  EXPECT_EQ(sqlInt(rows[0][2]), 600000);
  EXPECT_TRUE(store->checkPassword("amy", "secret pw").value);
  EXPECT_FALSE(store->checkPassword("amy", "secret pW").value);
  // An unknown account answers false just as a wrong password does.
  EXPECT_FALSE(store->checkPassword("nobody", "secret pw").value);
  EXPECT_TRUE(store->deleteAccount("amy").value);
  EXPECT_FALSE(store->checkPassword("amy", "secret pw").value);
  EXPECT_FALSE(store->deleteAccount("amy").value);
}

TEST_P(StoreTest, SessionsExpiriesRemovalsAndErrorReports) {
  auto h = store->addHost("pc").value, other = store->addHost("pc2").value;
  ASSERT_FALSE(store->addAccount("amy", "pw"));
  auto session = store->newSession("amy", 5000);
  ASSERT_TRUE(session.ok()) << session.err.text();
  // The second argument of newSession is the end time, and that moment still counts: 5000 works,
  // 5001 does not.
  EXPECT_EQ(*store->sessionAccount(session.value, 5000), "amy");
  EXPECT_FALSE(store->sessionAccount(session.value, 5001)) << "past its life";
  // Time 0 rules out expiry, so the value itself is what is refused.
  EXPECT_FALSE(store->sessionAccount(sha256Hex(session.value), 0)) << "the digest is not the session";

  EXPECT_TRUE(store->hostsOf("amy").value.empty());
  // The second host is bound first, so the list's order cannot come from the binding.
  ASSERT_TRUE(store->setOwner(other.hostId, "amy").ok());
  ASSERT_TRUE(store->setOwner(h.hostId, "amy").ok());
  auto owned = store->hostsOf("amy").value;
  ASSERT_EQ(owned.size(), 2u);
  EXPECT_EQ(owned[0].hostId, h.hostId) << "in the order the hosts came";
  EXPECT_EQ(owned[1].owner, "amy");

  ASSERT_FALSE(store->addPhone(h.hostId, {"t1", "a", "view", "", "", 1, 100}));
  ASSERT_FALSE(store->addPhone(h.hostId, {"t2", "b", "view", "", "", 2, 200}));
  ASSERT_FALSE(store->addPhone(h.hostId, {"t3", "c", "view", "", "", 3, 0}));
  ASSERT_FALSE(store->addPhone(other.hostId, {"t4", "d", "view", "", "", 4, 150}));
  // The window takes its start and leaves out its end: 100 and 150 are in, 200 is out. An expiry
  // of 0, as on t3, means none.
  auto ending = store->expiring(100, 200).value;
  std::vector<std::pair<std::string, std::string>> expected{{h.hostId, "t1"}, {other.hostId, "t4"}};
  std::sort(ending.begin(), ending.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ending, expected) << "from 100 up to 200, 200 not";
  // From 101 on, t1's 100 is past, so t4's 150 comes before t2's 200, and t3's 0 is passed over.
  EXPECT_EQ(*store->nextExpiry(101), 150);
  EXPECT_EQ(store->removePhones(h.hostId, "t4").value, std::vector<std::string>{}) << "another host's phone";
  EXPECT_EQ(store->removePhones(h.hostId, "t2").value, std::vector<std::string>{"t2"});
  // An empty token removes all phones the host still has, here t1 and t3.
  auto rest = store->removePhones(h.hostId, "").value;
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"t1", "t3"}));
  EXPECT_EQ(store->phones(other.hostId).value.size(), 1u);

  ASSERT_FALSE(store->addErrors(h.hostId, 10, {{1, 2, 3, "v", "m", "c", "e"}, {4, 5, 6, "", "", "", ""}}));
  EXPECT_EQ(store->errorCount(h.hostId).value, 2);
  EXPECT_EQ(store->errorCount(other.hostId).value, 0);
}

TEST(Pbkdf2, MatchesThePublishedVector) {
  // RFC 7914's PBKDF2-HMAC-SHA256 vector: P="passwd", S="salt", c=1, dkLen 64 (first 32 bytes here).
  PasswordHash known{"73616c74", "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5", 1};
  // The first 32 bytes of PBKDF2-HMAC-SHA256 output are one whole block, so they do not depend on
  // the longer key length of the vector.
  EXPECT_TRUE(passwordMatches("passwd", known));
  EXPECT_FALSE(passwordMatches("passwe", known));
}

}  // namespace
}  // namespace relay
