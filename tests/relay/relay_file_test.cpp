/*
 * Checks how the relay registration is stored on disk, in both directions. One test writes a
 * record, compares the file byte for byte and reads it back; the other puts a text in place for
 * each case and reads that. A reader gets an empty record, not an error, for whatever does not
 * parse as a registration.
 */
#include <gtest/gtest.h>

#include "platform/system.h"
#include "relay/relay_file.h"
#include "support/test_folder.h"

namespace host {
namespace {

TEST(RelayFile, WrittenCompactInKeyOrderAndReadBack) {
  test::TempFolder dir;
  std::string path = platform::joinPath(dir.path(), "relay.json");
  relayConf conf{"https://relay.example/", "h-1", "s\"ecret<&>"};
  ASSERT_FALSE(writeRelayFile(path, conf));
  EXPECT_EQ(platform::readFile(path).value,
            R"({"relay":"https://relay.example/","hostId":"h-1","secret":"s\"ecret\u003c\u0026\u003e"})");
  relayConf back = readRelayFile(path);
  EXPECT_EQ(back.Relay, conf.Relay);
  EXPECT_EQ(back.HostID, conf.HostID);
  EXPECT_EQ(back.Secret, conf.Secret);
}

TEST(RelayFile, AnythingButSuchARecordReadsAsNoRegistration) {
  test::TempFolder dir;
  std::string path = platform::joinPath(dir.path(), "relay.json");
  struct Case {
    const char* text;  // null: no file
    relayConf want;
  } cases[] = {
      {nullptr, {}},
      {"", {}},
      {"not json", {}},
      {R"(["r","h","s"])", {}},
      {R"({"relay":"r","hostId":"h","secret":"s"} trailing)", {}},
      {R"({"relay":"r","hostId":7,"secret":"s"})", {}},
      {R"({"relay":"r","hostId":"h","secret":["s"]})", {}},
      {R"({"relay":"r","hostId":"h","secret":"s"})", {"r", "h", "s"}},
      {R"({"RELAY":"r","hostid":"h","Secret":"s","extra":1})", {"r", "h", "s"}},
      {R"({"relay":"r","hostId":null,"secret":"s"})", {"r", "", "s"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(no file)");
    // Without this the text of the case before would still be there.
    platform::removeFile(path);
    if (c.text) platform::writeFile(path, c.text);
    relayConf got = readRelayFile(path);
    EXPECT_EQ(got.Relay, c.want.Relay);
    EXPECT_EQ(got.HostID, c.want.HostID);
    EXPECT_EQ(got.Secret, c.want.Secret);
  }
}

}  // namespace
}  // namespace host
