/*
 * Runs tables of command lines through parseOptions and checks which are accepted and what values
 * come out. A row gives the arguments, in one table also the secret from the environment, and the
 * expected outcome. The result's ok() is compared first, and the parsed fields are read only for
 * rows that should succeed.
 */
#include <gtest/gtest.h>

#include "options.h"
#include "platform/system.h"
#include "test_folder.h"

namespace relay {
namespace {

TEST(Options, NodeOptionsGoTogetherAndTheSecretComesFromAFileTheEnvironmentOrTheCommandLine) {
  host::test::TempFolder folder;
  const std::string file = folder.path() + "/secret";
  // The file ends in a newline that the expected secret lacks, so reading it has to strip the line
  // end. The call returns an error, which tests false on success.
  ASSERT_FALSE(host::platform::writeFile(file, "from-the-file-0123456789\n"));
  const std::vector<std::string> node = {"--node-id", "n-1", "--node-url", "http://10.0.0.1:9001/"};
  // Puts a row's extra arguments behind a valid id and URL, so the secret alone decides the
  // outcome.
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = node;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::optional<std::string> env;
    std::string secret;  // "" with ok false: refused
    bool ok;
  } cases[] = {
      {"alone", {}, std::nullopt, "", true},
      {"alone, the environment's secret unused", {}, "env-secret-0123456789", "", true},
      {"a file", with({"--node-secret-file", file}), "env-secret-0123456789", "from-the-file-0123456789", true},
      {"the environment", with({}), "env-secret-0123456789", "env-secret-0123456789", true},
      {"the command line", with({"--node-secret", "cli-secret-0123456789"}), "env-secret-0123456789",
       "cli-secret-0123456789", true},
      {"no secret", with({}), std::nullopt, "", false},
      {"a short secret", with({"--node-secret", "short"}), std::nullopt, "", false},
      {"a file that is not there", with({"--node-secret-file", file + ".none"}), std::nullopt, "", false},
      {"an id without a URL", {"--node-id", "n", "--node-secret", "cli-secret-0123456789"}, std::nullopt, "", false},
      {"a URL without an id", {"--node-url", "http://x:1", "--node-secret", "cli-secret-0123456789"}, std::nullopt,
       "", false},
      {"an id with a dot", {"--node-id", "a.b", "--node-url", "http://x:1"}, "env-secret-0123456789", "", false},
      {"a URL that is not http", {"--node-id", "n", "--node-url", "ws://x:1"}, "env-secret-0123456789", "", false},
  };
  for (const auto& c : cases) {
    // The environment's secret goes in as an argument rather than being read from the process, so
    // rows cannot affect one another.
    auto o = parseOptions(c.args, c.env);
    ASSERT_EQ(o.ok(), c.ok) << c.what << ": " << o.err.text();
    // A refused row has no options to compare; its empty secret is a filler.
    if (!c.ok) continue;
    EXPECT_EQ(o.value.nodeSecret, c.secret) << c.what;
    // Without arguments the relay runs alone and has no id or URL to check.
    if (!c.args.empty()) {
      EXPECT_EQ(o.value.nodeId, "n-1") << c.what;
      EXPECT_EQ(o.value.nodeUrl, "http://10.0.0.1:9001") << c.what << ": the trailing slash goes";
    }
  }
}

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
    // Joins the arguments so that a failure names its row, as these rows have no label.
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
