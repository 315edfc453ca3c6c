// build/relay against PostgreSQL: the account commands, migrating a SQLite file, and an outage of the server.
#include <gtest/gtest.h>

#include "base/json.h"
#include "clock.h"
#include "posix/postgres_server.h"
#include "relay_process.h"
#include "store.h"
#include "test_folder.h"
#include "texts.h"

namespace relay {
namespace {

// Moves on by one character after a match, so overlapping matches count: "aa" is found twice in
// "aaa".
size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Gives an empty string for unreadable JSON or a missing name, so a bad reply shows up as a failed
// comparison.
std::string field(const std::string& body, const char* name) {
  auto doc = host::jsonRead(body);
  return doc.ok() ? doc.value.value(name, "") : "";
}

TEST(PostgresProgram, MigrateCopiesASqliteFileOnceAndTheRelayAdmitsWhatItHeld) {
  host::test::TempFolder folder;
  std::string error;
  // This server is shared, so the test takes a database of its own on it.
  auto* server = host::test::PostgresServer::shared(&error);
  ASSERT_TRUE(server) << error;
  const std::string url = server->freshDatabase(&error);
  ASSERT_FALSE(url.empty()) << error;

  // A SQLite relay's records: an owned host with a phone, a session, a live and a spent pair code.
  const std::string file = folder.path() + "/relay.db";
  // Real time, because the relay started below is a separate process that judges expiry by its own
  // clock.
  const std::int64_t now = Clock().now();
  Store::NewHost h;
  std::string session, code;
  {
    auto lite = Store::open(file).value;
    ASSERT_TRUE(lite);
    h = lite->addHost("office pc").value;
    ASSERT_FALSE(lite->addAccount("amy", "lite pw"));
    ASSERT_FALSE(lite->addAccount("ben", "ben pw"));
    ASSERT_TRUE(lite->setOwner(h.hostId, "amy").ok());
    // The 64-letter strings are the phones' tokens; the second is sent as the bearer further down.
    ASSERT_FALSE(lite->addPhone(h.hostId, {std::string(64, 'a'), "amy's phone", "owner", "amy", "d1", now, 0}));
    ASSERT_FALSE(lite->addPhone(h.hostId, {std::string(64, 'b'), "friend", "view", "", "", now + 1, 0}));
    session = lite->newSession("amy", now + 3600000).value;
    ASSERT_FALSE(lite->newSession("amy", now - 1).value.empty());  // spent: not copied
    code = lite->newPairCode({"", h.hostId, "control", 1, false}, now, 600000).value;
    // Made 700000 ms ago with a life of 600000, so it ran out 100000 ms ago. That is why just one
    // pair code is expected in the copy.
    ASSERT_TRUE(lite->newPairCode({"", h.hostId, "view", 1, false}, now - 700000, 600000).ok());
  }
  // PostgreSQL has an "amy" of its own already: she stays as she is.
  {
    auto pg = Store::open(url).value;
    ASSERT_TRUE(pg);
    ASSERT_FALSE(pg->addAccount("amy", "pg pw"));
  }

  auto first = test::runRelayCommand({"migrate", "--from", file, "--db", url});
  ASSERT_EQ(first.exitStatus, 0) << first.out;
  // Of two accounts only ben is new, as amy exists in both stores. One session and one pair code
  // are counted because the spent ones are left behind.
  for (const char* line : {"accounts: 1 copied, 1 there already", "hosts: 1 copied, 0 there already",
                           "sessions: 1 copied, 0 there already", "phones: 2 copied, 0 there already",
                           "pair_codes: 1 copied, 0 there already"})
    EXPECT_NE(first.out.find(line), std::string::npos) << line << "\n" << first.out;
  // The program's output must not reveal the password, even though the URL it was given leads to
  // that server.
  EXPECT_EQ(first.out.find(server->password()), std::string::npos) << first.out;
  // A second run finds the rows by their keys and adds nothing, so the command can be repeated
  // after an interruption or by mistake.
  auto second = test::runRelayCommand({"migrate", "--from", file, "--db", url});
  ASSERT_EQ(second.exitStatus, 0) << second.out;
  for (const char* line : {"accounts: 0 copied, 2 there already", "hosts: 0 copied, 1 there already",
                           "phones: 0 copied, 2 there already", "pair_codes: 0 copied, 1 there already"})
    EXPECT_NE(second.out.find(line), std::string::npos) << line << "\n" << second.out;
  // A source that does not exist must fail, rather than count as an empty store with nothing to
  // copy.
  EXPECT_NE(test::runRelayCommand({"migrate", "--from", folder.path() + "/none.db", "--db", url}).exitStatus, 0);

  test::RelayService relay(folder.path(), {"--db", url});
  ASSERT_GT(relay.port(), 0) << relay.log();
  auto phone = relay.call("GET", "/api/phone/host", "", std::string(64, 'b'));
  EXPECT_EQ(phone.status, 200) << phone.body;
  EXPECT_EQ(field(phone.body, "name"), "office pc");
  EXPECT_EQ(field(phone.body, "role"), "view");
  // The list of items is empty, so the answer turns on the host's id and secret alone.
  auto report = relay.call("POST", "/api/adderr", R"({"hostId":")" + h.hostId + R"(","items":[]})", h.secret);
  EXPECT_EQ(report.status, 200) << "the host's secret, as its digest was copied: " << report.body;
  // The session was created in SQLite for amy and now opens the account of the same name in
  // PostgreSQL, with the copied host under it.
  auto hosts = relay.call("GET", "/api/account/hosts", "", session);
  EXPECT_EQ(hosts.status, 200) << hosts.body;
  EXPECT_NE(hosts.body.find(h.hostId), std::string::npos) << "amy still owns it: " << hosts.body;
  // Redeeming the code shows that it arrived still usable, not merely as a row in the table.
  auto paired = relay.call("POST", "/api/phone/pair", R"({"code":")" + code + R"(","name":"n"})");
  EXPECT_EQ(paired.status, 200) << paired.body;
  // The account that was there first keeps its password, so the one from SQLite is refused. Ben
  // was copied, and his old password works.
  EXPECT_EQ(relay.call("POST", "/api/account/login", R"({"account":"amy","password":"pg pw"})").status, 200);
  EXPECT_EQ(relay.call("POST", "/api/account/login", R"({"account":"amy","password":"lite pw"})").status, 401);
  EXPECT_EQ(relay.call("POST", "/api/account/login", R"({"account":"ben","password":"ben pw"})").status, 200);
}

TEST(PostgresProgram, AnOutageIsAnswered503AndLoggedOnceAndTheRelayCarriesOnWhenTheServerIsBack) {
  host::test::TempFolder folder;
  std::string error;
  auto server = host::test::PostgresServer::start(&error);  // its own: it is stopped and started again
  ASSERT_TRUE(server) << error;
  const std::string url = server->freshDatabase(&error);
  ASSERT_FALSE(url.empty()) << error;
  // The password is read from standard input; the login below succeeds with "pw", so the newline
  // is not part of it.
  auto added = test::runRelayCommand({"account", "add", "amy", "--db", url}, "pw\n");
  ASSERT_EQ(added.exitStatus, 0) << added.out;
  ASSERT_EQ(test::runRelayCommand({"account", "add", "ben", "--db", url}, "pw2\n").exitStatus, 0);
  ASSERT_EQ(test::runRelayCommand({"account", "del", "ben", "--db", url}).exitStatus, 0);
  // Deleting a missing account is reported as a failure instead of passing silently.
  EXPECT_NE(test::runRelayCommand({"account", "del", "ben", "--db", url}).exitStatus, 0) << "already gone";

  // Two connections serve the fourteen requests of the outage, so the pool has to cope with more
  // failures than it has connections.
  test::RelayService relay(folder.path(), {"--db", url, "--db-pool", "2"});
  ASSERT_GT(relay.port(), 0) << relay.log();
  auto reg = relay.call("POST", "/api/host/register", R"({"name":"pc"})");
  ASSERT_EQ(reg.status, 200) << reg.body;
  const std::string hostId = field(reg.body, "hostId");
  auto login = relay.call("POST", "/api/account/login", R"({"account":"amy","password":"pw"})");
  ASSERT_EQ(login.status, 200) << login.body;
  // A deleted account gets 401 while the database is up, which the 503 during the outage must stay
  // distinct from.
  EXPECT_EQ(relay.call("POST", "/api/account/login", R"({"account":"ben","password":"pw2"})").status, 401);
  const std::string session = field(login.body, "session");

  ASSERT_TRUE(server->stop());
  // Covers account, host and phone calls. The token of 64 c's belongs to no phone, yet the reply
  // must be 503: with the database away the relay cannot know that the token is invalid.
  struct Request {
    std::string method, target, body, bearer;
  } during[] = {
      {"POST", "/api/account/login", R"({"account":"amy","password":"pw"})", ""},
      {"GET", "/api/account/hosts", "", session},
      {"POST", "/api/host/register", R"({"name":"pc2"})", ""},
      {"GET", "/api/phone/host", "", std::string(64, 'c')},
      {"GET", "/h/" + hostId + "/api/x", "", std::string(64, 'c')},
      {"POST", "/api/phone/pair", R"({"code":"ABCD-EFGH"})", ""},
      {"POST", "/api/adderr", R"({"hostId":")" + hostId + R"(","items":[]})", "secret"},
  };
  // The second round meets an outage that is already known, which is what puts the single log line
  // to the test.
  for (int round = 0; round < 2; ++round)
    for (const auto& r : during) {
      auto reply = relay.call(r.method, r.target, r.body, r.bearer);
      EXPECT_EQ(reply.status, 503) << r.target << ": " << reply.body;
      EXPECT_EQ(field(reply.body, "msg"), text::unavailable) << r.target;
    }

  ASSERT_TRUE(server->resume(&error)) << error;
  int status = 0;
  // Allows up to 100 tries with 50 ms between them, about five seconds plus the calls, for the
  // pool to connect again.
  for (int i = 0; i < 100 && status != 200; ++i) {
    status = relay.call("GET", "/api/account/hosts", "", session).status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, 200) << "working again without a restart";
  EXPECT_EQ(relay.call("POST", "/api/host/register", R"({"name":"pc3"})").status, 200);

  const int exit = relay.stop();
  // 128 plus the signal number is the usual form for a process ended by a signal; 9 is SIGKILL,
  // giving 137. A relay that had crashed earlier would show another status.
  EXPECT_EQ(exit, 128 + 9) << "still running when stopped, not crashed";
  const std::string log = relay.log();
  EXPECT_EQ(countOf(log, "資料庫無法連線"), 1u) << log;
  EXPECT_EQ(countOf(log, "資料庫恢復連線"), 1u) << log;
  // Fourteen requests failed, so a line for each would push the count far beyond two.
  EXPECT_EQ(countOf(log, "PostgreSQL "), 2u) << "no request logged the outage again: " << log;
  EXPECT_EQ(log.find(server->password()), std::string::npos) << log;
}

}  // namespace
}  // namespace relay
