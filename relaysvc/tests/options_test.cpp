#include <gtest/gtest.h>

#include "options.h"

namespace relay {
namespace {

TEST(Options, DatabaseChoicesAndTheMigrateCommand) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    int pool;
    const char* action;
    const char* from;
  } cases[] = {
      {{}, true, 8, "", ""},
      {{"--db", "postgresql://relay@db/relay", "--db-pool", "32"}, true, 32, "", ""},
      {{"--db-pool", "0"}, false, 0, "", ""},
      {{"--db-pool"}, false, 0, "", ""},
      {{"--db-pool", "many"}, false, 0, "", ""},
      {{"migrate", "--from", "relay.db", "--db", "postgresql://db/relay"}, true, 8, "migrate", "relay.db"},
      {{"migrate", "--db", "postgresql://db/relay"}, false, 0, "", ""},
      {{"--from", "relay.db"}, false, 0, "", ""},
      {{"migrate", "--from"}, false, 0, "", ""},
      {{"account", "add", "amy", "migrate"}, false, 0, "", ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    auto o = parseOptions(c.args);
    ASSERT_EQ(o.ok(), c.ok) << shown << o.err.text();
    if (!c.ok) continue;
    EXPECT_EQ(o.value.dbPool, c.pool) << shown;
    EXPECT_EQ(o.value.accountAction, c.action) << shown;
    EXPECT_EQ(o.value.migrateFrom, c.from) << shown;
  }
}

}  // namespace
}  // namespace relay
