/*
 * Checks how a host gets its relay registration: relayEnsureRegistered uses the one stored in
 * relay.json when it belongs to the configured relay, and otherwise posts to the relay and stores
 * the answer. The tests prepare the file, the settings and the fake relay's reply, then compare
 * the returned registration with the requests the relay saw and with what the file holds
 * afterwards. Failure cases also check that the earlier registration survives.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "base/json.h"
#include "relay/register.h"
#include "relay/relay_file.h"
#include "relay/relay_settings.h"
#include "relay/relay_fixture.h"

namespace host {
namespace {

using namespace std::chrono_literals;
using test::RelayTest;

TEST_F(RelayTest, RegistersOnAnErrorStatusWhenTheBodySaysOk) {
  // The status is an error on purpose: the "ok" member of the body decides, not the HTTP status.
  relay.setRegisterReply(500, R"({"ok":true,"hostId":"h1","secret":"s1"})");
  auto got = relayEnsureRegistered();
  ASSERT_TRUE(got.ok()) << got.err.text();
  EXPECT_EQ(got.value.Relay, relay.url());
  EXPECT_EQ(got.value.HostID, "h1");
  EXPECT_EQ(got.value.Secret, "s1");
  // Compared as exact text, so member order and the lack of spaces or a final newline count too.
  EXPECT_EQ(platform::readFile(confPath()).value,
            R"({"relay":")" + relay.url() + R"(","hostId":"h1","secret":"s1"})");
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(confPath().c_str(), &st), 0);
  // The mask drops the file type bits. The file holds the secret, so no one but its owner may read
  // or write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
  auto seen = relay.registrations();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/api/host/register");
  EXPECT_EQ(seen[0].contentType, "application/json");
  EXPECT_EQ(seen[0].body, R"({"name":"desk-pc"})");
  EXPECT_TRUE(log.has("已向中繼註冊：hostId=h1")) << log.text();
  // The host ID may be logged, the secret may not.
  EXPECT_EQ(log.text().find("s1"), std::string::npos) << log.text();

  // The next turn only reads relay.json.
  auto again = relayEnsureRegistered();
  EXPECT_EQ(again.value.HostID, "h1");
  EXPECT_EQ(relay.registrations().size(), 1u);
}

// The same-relay rule; a stored registration is used with the base URL it was made with.
TEST_F(RelayTest, SameRelayRule) {
  const std::string r = relay.url();
  // One trailing slash is dropped from each side and the rest must match exactly. With r stored
  // and r + "//" set, r is compared with r + "/", so the host registers. The request path is
  // appended to the setting as written: two slashes plus "/api/host/register" give
  // "///api/host/register". The former and the default relay count as the same one although their
  // addresses differ.
  struct Case {
    const char* name;
    std::string stored;   // relay of relay.json (host id "old")
    std::string setting;  // -relay
    bool registers;
    std::string target;  // of the registration, when there is one
  } cases[] = {
      {"setting with one trailing slash", r, r + "/", false, ""},
      {"stored with one trailing slash", r + "/", r, false, ""},
      {"two trailing slashes against none", r, r + "//", true, "///api/host/register"},
      {"letter case counts", "HTTP://127.0.0.1:" + std::to_string(relay.port()), r, true, "/api/host/register"},
      {"another relay", "http://127.0.0.1:1", r, true, "/api/host/register"},
      {"setting with a slash registers at the kept slash", "http://127.0.0.1:1", r + "/", true,
       "//api/host/register"},
      {"made with the former relay, set to the default one", formerRelay(), defaultRelay(), false, ""},
      {"made with the default relay, set to the former one", defaultRelay() + "/", formerRelay(), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the requests of the case before, so that the count below is this case's alone.
    relay.reset();
    relay.setRegisterReply(200, R"({"ok":true,"hostId":"new","secret":"s2"})");
    ASSERT_FALSE(writeRelayFile(confPath(), {c.stored, "old", "s0"}));
    options().relay = c.setting;
    auto got = relayEnsureRegistered();
    ASSERT_TRUE(got.ok()) << got.err.text();
    auto seen = relay.registrations();
    if (c.registers) {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].target, c.target);
      EXPECT_EQ(got.value.HostID, "new");
      // The setting is returned and stored with its slashes as given, not in the trimmed form used
      // for comparing.
      EXPECT_EQ(got.value.Relay, c.setting);
      EXPECT_EQ(readRelayFile(confPath()).Relay, c.setting);
    } else {
      EXPECT_TRUE(seen.empty());
      EXPECT_EQ(got.value.HostID, "old");
      EXPECT_EQ(got.value.Relay, c.stored);  // the stored base URL is what the sockets use
    }
  }
}

TEST(SameRelay, FormerAndDefaultRelayAreOneRelay) {
  // Guards the checks below: with an empty relay name, the comparisons against "" would mean
  // something else.
  ASSERT_FALSE(defaultRelay().empty());
  ASSERT_FALSE(formerRelay().empty());
  EXPECT_TRUE(sameRelay(formerRelay(), defaultRelay()));
  EXPECT_TRUE(sameRelay(formerRelay() + "/", defaultRelay()));
  EXPECT_FALSE(sameRelay(formerRelay() + "//", defaultRelay()));
  EXPECT_FALSE(sameRelay("", defaultRelay()));
  EXPECT_FALSE(sameRelay("", formerRelay()));
}

TEST_F(RelayTest, NoUsableRegistrationInTheFileRegisters) {
  for (const char* text : {"", "garbage", R"({"relay":"R","hostId":"","secret":"s"})", R"({"relay":"R","secret":"s"})"}) {
    SCOPED_TRACE(text);
    relay.reset();
    std::string stored = text;
    // "R" stands for the fake relay's address, known only at run time. The three characters
    // replaced are the letter and its quotes. With the address matching, the missing or empty host
    // ID is the one reason left to register. The first two texts have no "R" and stay as they are.
    auto at = stored.find("\"R\"");
    if (at != std::string::npos) stored.replace(at, 3, "\"" + relay.url() + "\"");
    platform::writeFile(confPath(), stored);
    auto got = relayEnsureRegistered();
    ASSERT_TRUE(got.ok()) << got.err.text();
    EXPECT_EQ(relay.registrations().size(), 1u);
    EXPECT_EQ(readRelayFile(confPath()).HostID, got.value.HostID);
  }
}

TEST_F(RelayTest, RefusalsAndBrokenRepliesKeepTheStoredFields) {
  struct Case {
    int status;
    std::string body;
    const char* error;  // null: any transport error
  } cases[] = {
      {200, R"({"ok":false,"hostId":"h","secret":"s"})", "unexpected EOF"},
      {200, R"({"hostId":"h","secret":"s"})", "unexpected EOF"},
      {200, "", "unexpected EOF"},
      {200, "<html>", "unexpected EOF"},
      {200, R"(["ok"])", "unexpected EOF"},
      {200, R"({"ok":"true","hostId":"h","secret":"s"})", "unexpected EOF"},
      {200, R"({"ok":true,"hostId":12,"secret":"s"})", "unexpected EOF"},
      {200, R"({"ok":true,"hostId":"h","secret":"s","pad":")" + std::string(70000, 'x') + "\"}", nullptr},
  };
  // Stored for another relay, so every turn registers.
  relayConf other{"http://127.0.0.1:1", "old", "s0"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60));
    // Written anew for each case, so that a case which wrongly replaced the file cannot affect the
    // next.
    ASSERT_FALSE(writeRelayFile(confPath(), other));
    relay.setRegisterReply(c.status, c.body);
    auto got = relayEnsureRegistered();
    ASSERT_FALSE(got.ok());
    if (c.error) {
      EXPECT_EQ(got.err.text(), c.error);
    }
    // Even on failure the returned value carries the stored registration.
    EXPECT_EQ(got.value.HostID, "old");
    EXPECT_EQ(readRelayFile(confPath()).HostID, "old");
  }
}

TEST_F(RelayTest, UnreachableRelayGivesTheTransportError) {
  options().relay = "http://127.0.0.1:1";
  auto got = relayEnsureRegistered();
  ASSERT_FALSE(got.ok());
  // Sets a relay that cannot be reached apart from one that answers with something unusable, which
  // gives this text.
  EXPECT_NE(got.err.text(), "unexpected EOF");
  EXPECT_TRUE(got.value.HostID.empty());
  EXPECT_FALSE(platform::fileExists(confPath()));
}

TEST_F(RelayTest, EmptyNameSendsTheHostName) {
  options().name.clear();
  ASSERT_TRUE(relayEnsureRegistered().ok());
  auto seen = relay.registrations();
  ASSERT_EQ(seen.size(), 1u);
  auto name = platform::hostName();
  ASSERT_TRUE(name.ok());
  ASSERT_FALSE(name.value.empty());
  // Built with the JSON writer because the machine's name is not known here and might need
  // escaping.
  EXPECT_EQ(seen[0].body, jsonWrite(Json{{"name", name.value}}));
}

TEST_F(RelayTest, UnwritableRelayFileStillRegistersThisTurn) {
  // The folder "missing" is never created, so writing the file fails while the registration itself
  // succeeds.
  options().relaycfg = platform::joinPath(platform::joinPath(folder.path(), "missing"), "relay.json");
  relay.setRegisterReply(200, R"({"ok":true,"hostId":"h9","secret":"s9"})");
  auto got = relayEnsureRegistered();
  ASSERT_TRUE(got.ok()) << got.err.text();
  EXPECT_EQ(got.value.HostID, "h9");
  EXPECT_TRUE(log.has("已向中繼註冊：hostId=h9"));
  // Nothing was kept, so the next turn registers again.
  relay.setRegisterReply(200, R"({"ok":true,"hostId":"h10","secret":"s10"})");
  EXPECT_EQ(relayEnsureRegistered().value.HostID, "h10");
}

}  // namespace
}  // namespace host
