// The PostgreSQL backend's own: addresses, authentication, the pool's bound and a server that goes away.
#include <gtest/gtest.h>

#include <thread>

#include "db_address.h"
#include "posix/postgres_server.h"
#include "sql_placeholders.h"
#include "platform/private_file.h"
#include "platform/system.h"
#include "store.h"
#include "test_folder.h"

namespace relay {
namespace {

TEST(DbAddress, PostgresAddressesAndTheirPasswordsOutOfSight) {
  struct Case {
    const char* address;
    bool postgres;
    const char* shown;
    const char* password;
  } cases[] = {
      {"postgresql://relay:s3cret@db.example:5432/relay", true, "postgresql://relay@db.example:5432/relay", "s3cret"},
      {"postgres://relay@db/relay", true, "postgres://relay@db/relay", ""},
      {"postgresql://relay:p%40ss@db/relay?sslmode=require", true, "postgresql://relay@db/relay?sslmode=require",
       "p@ss"},
      {"postgresql://db/relay?password=s3cret&sslmode=require", true, "postgresql://db/relay?sslmode=require",
       "s3cret"},
      {"postgresql://relay:a@b/c@db/relay", true, "postgresql://relay@db/relay", "a@b/c"},
      {"host=db dbname=relay password=s3cret user=relay", true, "host=db dbname=relay user=relay", "s3cret"},
      {"dbname=relay password = 'it\\'s a \\\\ secret' port=5432", true, "dbname=relay port=5432",
       "it's a \\ secret"},
      {"host=db password='unclosed", true, "(an unreadable connection string)", ""},
      {"relay.db", false, "relay.db", ""},
      {"/var/lib/relay/postgresql://x", false, "/var/lib/relay/postgresql://x", ""},
      {"hostname=db", false, "hostname=db", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isPostgresAddress(c.address), c.postgres) << c.address;
    if (!c.postgres) continue;
    EXPECT_EQ(redactedAddress(c.address), c.shown) << c.address;
    EXPECT_EQ(addressPassword(c.address), c.password) << c.address;
  }
}

TEST(SqlPlaceholders, NumberedOutsideQuotesAndComments) {
  struct Case {
    const char* sql;
    const char* numbered;
  } cases[] = {
      {"SELECT ? , ?", "SELECT $1 , $2"},
      {"SELECT '?', ?", "SELECT '?', $1"},
      {"SELECT 'it''s ?', ?", "SELECT 'it''s ?', $1"},
      {"SELECT \"a?\" FROM t WHERE x = ?", "SELECT \"a?\" FROM t WHERE x = $1"},
      {"SELECT ? -- why?\n, ?", "SELECT $1 -- why?\n, $2"},
      {"SELECT /* ? */ ?", "SELECT /* ? */ $1"},
      {"SELECT 'unclosed ?", "SELECT 'unclosed ?"},
      {"?????????????", "$1$2$3$4$5$6$7$8$9$10$11$12$13"},
  };
  for (const auto& c : cases) EXPECT_EQ(numberedPlaceholders(c.sql), c.numbered) << c.sql;
}

struct PostgresTest : ::testing::Test {
  void SetUp() override {
    std::string error;
    server = host::test::PostgresServer::shared(&error);
    ASSERT_TRUE(server) << error;
    url = server->freshDatabase(&error);
    ASSERT_FALSE(url.empty()) << error;
  }
  host::test::PostgresServer* server = nullptr;
  std::string url;
};

TEST_F(PostgresTest, AWrongPasswordIsRefusedAndNeverShown) {
  const std::string name = url.substr(url.rfind('/') + 1);
  const std::string wrong = "not-" + server->password();
  auto refused = Store::open(server->urlWithPassword(name, wrong));
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.err.text().find("password authentication failed"), std::string::npos) << refused.err.text();
  EXPECT_EQ(refused.err.text().find(wrong), std::string::npos) << refused.err.text();
  auto opened = Store::open(url);
  ASSERT_TRUE(opened.ok()) << opened.err.text();
  // Nor in an error of a statement.
  auto bad = opened.value->db().query("SELECT * FROM no_such_table");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.err.text().find(server->password()), std::string::npos) << bad.err.text();
}

TEST_F(PostgresTest, APasswordFileServesAnAddressWithoutOne) {
  host::test::TempFolder folder;
  const std::string passfile = folder.path() + "/pgpass";
  ASSERT_FALSE(host::platform::writeFile(passfile, "127.0.0.1:" + std::to_string(server->port()) + ":*:corvane:" +
                                                       server->password() + "\n"));
  ASSERT_FALSE(host::platform::restrictToOwner(passfile));
  const std::string name = url.substr(url.rfind('/') + 1);
  const std::string bare = "postgresql://corvane@127.0.0.1:" + std::to_string(server->port()) + "/" + name;
  const auto before = host::platform::getEnv("PGPASSFILE");
  ASSERT_FALSE(host::platform::setEnv("PGPASSFILE", passfile));
  auto opened = Store::open(bare);
  ASSERT_FALSE(host::platform::setEnv("PGPASSFILE", before.value_or(folder.path() + "/none")));
  EXPECT_TRUE(opened.ok()) << opened.err.text();
  EXPECT_FALSE(Store::open(bare).ok()) << "without the file, no password";
}

TEST_F(PostgresTest, APoolOfOneMakesTheNextRequestWaitThenFail) {
  DatabaseOptions one;
  one.poolSize = 1;
  one.poolWait = std::chrono::milliseconds(300);
  auto opened = Store::open(url, one);
  ASSERT_TRUE(opened.ok()) << opened.err.text();
  Store& store = *opened.value;
  auto h = store.addHost("pc").value;
  Found<HostRecord> meanwhile;
  Error held = store.db().transaction([&]() -> Error {
    // The transaction holds the only connection; its own statements still run on it.
    if (!store.findHost(h.hostId)) return Error("own statement failed");
    std::thread other([&] { meanwhile = store.findHost(h.hostId); });
    other.join();
    return {};
  });
  EXPECT_FALSE(held) << held.text();
  EXPECT_FALSE(meanwhile.ok()) << "no connection was free";
  auto after = store.findHost(h.hostId);
  EXPECT_TRUE(after.ok() && after) << after.err.text();
}

TEST_F(PostgresTest, TwoRelaysStartingOnOneNewDatabaseMigrateItOnce) {
  Result<std::unique_ptr<Store>> a, b;
  std::thread other([&] { b = Store::open(url); });
  a = Store::open(url);
  other.join();
  ASSERT_TRUE(a.ok()) << a.err.text();
  ASSERT_TRUE(b.ok()) << b.err.text();
  auto h = a.value->addHost("pc");
  ASSERT_TRUE(h.ok()) << h.err.text();
  EXPECT_TRUE(b.value->findHost(h.value.hostId));
  auto steps = a.value->db().query("SELECT version FROM schema_migrations ORDER BY version").value;
  ASSERT_EQ(steps.size(), 3u);
  for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(sqlInt(steps[i][0]), std::int64_t(i + 1)) << "each step once";
  // Opened again, nothing is done twice.
  auto again = Store::open(url);
  ASSERT_TRUE(again.ok()) << again.err.text();
  EXPECT_EQ(again.value->db().query("SELECT version FROM schema_migrations").value.size(), 3u);
}

TEST(PostgresOutage, StatementsFailWhileTheServerIsDownAndWorkWhenItIsBack) {
  std::string error;
  auto server = host::test::PostgresServer::start(&error);
  ASSERT_TRUE(server) << error;
  const std::string url = server->freshDatabase(&error);
  ASSERT_FALSE(url.empty()) << error;
  auto opened = Store::open(url);
  ASSERT_TRUE(opened.ok()) << opened.err.text();
  Store& store = *opened.value;
  auto h = store.addHost("pc").value;
  ASSERT_TRUE(store.findHost(h.hostId));
  ASSERT_TRUE(server->stop());
  for (int i = 0; i < 3; ++i) {
    auto down = store.findHost(h.hostId);
    EXPECT_FALSE(down.ok()) << "try " << i;
    EXPECT_EQ(down.err.text().find(server->password()), std::string::npos) << down.err.text();
  }
  EXPECT_TRUE(store.removePhones(h.hostId, "").err);
  ASSERT_TRUE(server->resume(&error)) << error;
  auto back = store.findHost(h.hostId);
  ASSERT_TRUE(back.ok()) << back.err.text();
  EXPECT_TRUE(back);
  auto code = store.newPairCode({"", h.hostId, "view", 1, false}, 0, 600000);
  ASSERT_TRUE(code.ok()) << code.err.text();
  EXPECT_TRUE(store.takePairCode(code.value, 1, false));
}

}  // namespace
}  // namespace relay
