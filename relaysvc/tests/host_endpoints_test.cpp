#include <gtest/gtest.h>

#include <thread>

#include "base/log.h"
#include "base/strings.h"
#include "platform/system.h"
#include "relay_fixture.h"

namespace relay::test {
namespace {

TEST(Register, AnswersTheHostIdAndSecretThatOpenTheControlSocket) {
  RelayFixture relay;
  // The target starts with two slashes, where the other tests here register with one; both must
  // reach the same handler.
  auto reply = relay.post("//api/host/register", R"({"name":"客廳電腦"})");
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto doc = host::jsonRead(reply.body).value;
  EXPECT_EQ(doc["ok"], true);
  // Built from the reply alone, so the lookup and the control socket below prove that the answered
  // pair is the one the store accepts.
  Store::NewHost h{doc["hostId"], doc["secret"]};
  EXPECT_EQ(relay.store->findHost(h.hostId)->name, "客廳電腦");
  EXPECT_TRUE(relay.connectHost(h));
}

// The name limit sits between 200 and 201 bytes. In the last case the name is fine, and the
// padding of 65536 bytes plus the JSON around it is what takes the body over the limit. The six
// posts come from one address, which stays under the twenty an hour tested below.
TEST(Register, RefusesBadBodies) {
  struct Case {
    const char* what;
    std::string body;
    int status;
  } cases[] = {
      {"name of 200 bytes", R"({"name":")" + std::string(200, 'a') + "\"}", 200},
      {"name of 201 bytes", R"({"name":")" + std::string(201, 'a') + "\"}", 400},
      {"no name", R"({})", 400},
      {"name not text", R"({"name":5})", 400},
      {"not JSON", "name=pc", 400},
      {"body over 64 KiB", R"({"name":"pc","pad":")" + std::string(64 * 1024, 'x') + "\"}", 413},
  };
  RelayFixture relay;
  for (const auto& c : cases) EXPECT_EQ(relay.post("/api/host/register", c.body).status, c.status) << c.what;
}

TEST(Register, TwentyAnHourPerClientAddress) {
  RelayFixture relay;
  // ASSERT stops at the first refusal, as the 429 below means nothing unless twenty registrations
  // went through.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(relay.post("/api/host/register", R"({"name":"pc"})").status, 200) << i;
  auto refused = relay.post("/api/host/register", R"({"name":"pc"})");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(host::jsonRead(refused.body).value["msg"], "試太多次了，請稍後再試");
  // The clock counts milliseconds, so this is exactly one hour.
  relay.clock.advance(3600 * 1000);
  EXPECT_EQ(relay.post("/api/host/register", R"({"name":"pc"})").status, 200);
}

TEST(Register, BehindAProxyTheLastForwardedHopIsTheClient) {
  Settings settings;
  // Must be set before the fixture is built, since the constructor hands the settings to the
  // service.
  settings.trustProxy = true;
  RelayFixture relay(settings);
  auto from = [&](const std::string& hops) {
    host::net::HttpCall call;
    call.method = "POST";
    call.url = relay.server->url("/api/host/register");
    call.headers["X-Forwarded-For"] = hops;
    call.body = R"({"name":"pc"})";
    return host::net::httpDo(call).value.status;
  };
  // The client may put anything first; only the proxy's own last hop counts.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(from("9.9.9." + std::to_string(i) + ", 1.2.3.4"), 200);
  // The twenty calls had twenty different first hops but one last hop, so they used up a single
  // budget, and a new first hop doesn't open another.
  EXPECT_EQ(from("8.8.8.8, 1.2.3.4"), 429);
  EXPECT_EQ(from("1.2.3.5"), 200);
}

TEST(Tunnel, OnlyAPendingSidOfThatHostOnce) {
  RelayFixture relay;
  auto h = relay.registerHost(), other = relay.registerHost();
  // Makes "abc" pending for the first host. This has to come before the dial below, because a sid
  // that nobody expects gets 404.
  auto pending = relay.service->hub().expectTunnel(h.hostId, "abc");
  auto target = [&](const Store::NewHost& who, const std::string& secret, const std::string& sid) {
    return "//host/tunnel?hostId=" + who.hostId + "&secret=" + secret + "&sid=" + sid;
  };
  // The sid is pending, yet the answer is 401 and not 404: the secret is checked before the sid is
  // looked up.
  EXPECT_EQ(relay.get(target(h, other.secret, "abc")).status, 401);
  EXPECT_EQ(relay.get(target(h, h.secret, "nope")).status, 404);
  EXPECT_EQ(relay.get(target(other, other.secret, "abc")).status, 404) << "another host's sid";

  // The refused requests above must not have used up the sid, or this dial would fail.
  auto ws = host::net::dialWebSocket(relay.server->wsUrl(target(h, h.secret, "abc")));
  ASSERT_TRUE(ws.ok()) << ws.err.text();
  // Gives the relay's end of the tunnel; the message sent from the host's end below must come out
  // of it.
  auto relaySide = pending->wait(std::chrono::seconds(5));
  ASSERT_TRUE(relaySide);
  // Sending returns an error, so false means that it worked.
  ASSERT_FALSE(ws.value->sendText("{\"t\":\"head\"}"));
  auto got = relaySide->read();
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value.data, "{\"t\":\"head\"}");
  EXPECT_EQ(relay.get(target(h, h.secret, "abc")).status, 404) << "single use";
}

TEST(VersionJson, ServesTheFileAsJsonOr404) {
  host::test::TempFolder folder;
  std::string file = folder.path() + "/version.json";
  ASSERT_FALSE(host::platform::writeFile(file, R"({"version":"1.2.3"})"));
  Settings settings;
  settings.versionFile = file;
  RelayFixture relay(settings);
  auto got = relay.get("/version.json");
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, R"({"version":"1.2.3"})");
  EXPECT_EQ(got.header("Content-Type").value_or(""), "application/json");

  // A relay with default settings has no version file to serve, and answers 404.
  RelayFixture without;
  EXPECT_EQ(without.get("/version.json").status, 404);
}

// Builds a report body with the given number of items. Times rise by one, so 500 items run from
// 1700000000 to 1700000499, and textBytes sets the length of "e" to reach the text limit.
std::string report(const std::string& hostId, size_t items, size_t textBytes = 3) {
  host::Json list = host::Json::array();
  for (size_t i = 0; i < items; ++i)
    list.push_back({{"t", 1700000000 + i}, {"t0", 5}, {"n", 1}, {"v", "1.0"}, {"m", "Fernpost"},
                    {"c", "ctx"}, {"e", std::string(textBytes, 'e')}});
  return host::jsonWrite({{"hostId", hostId}, {"items", list}});
}

std::map<std::string, std::string> as(const Store::NewHost& h) { return {{"Authorization", "Bearer " + h.secret}}; }

TEST(AddErr, StoresReportsWithinTheirBounds) {
  RelayFixture relay;
  auto h = relay.registerHost();
  struct Case {
    const char* what;
    std::string body;
    int status;
    int stored;
  } cases[] = {
      {"two items", report(h.hostId, 2), 200, 2},
      {"another host's id", report("0123456789abcdef0123456789abcdef", 1), 401, 0},
      {"300 KiB", report(h.hostId, 1, 300 * 1024), 413, 0},
      {"501 items", report(h.hostId, 501), 413, 0},
      {"500 items", report(h.hostId, 500), 200, 500},
      {"text over 8 KiB", report(h.hostId, 1, 8 * 1024 + 1), 413, 0},
      {"text of 8 KiB", report(h.hostId, 1, 8 * 1024), 200, 1},
      {"items not a list", R"({"hostId":")" + h.hostId + R"(","items":{}})", 400, 0},
      {"number as text", R"({"hostId":")" + h.hostId + R"(","items":[{"t":"1"}]})", 400, 0},
  };
  std::int64_t total = 0;
  for (const auto& c : cases) {
    auto got = relay.post("/api/adderr", c.body, as(h));
    EXPECT_EQ(got.status, c.status) << c.what;
    if (c.status == 200) {
      EXPECT_EQ(got.body, R"({"ok":true})");
    }
    total += c.stored;
    EXPECT_EQ(relay.store->errorCount(h.hostId).value, total) << c.what;
  }
  auto row = relay.store->db().query("SELECT t, t0, n, v, m, c, e FROM adderr LIMIT 1").value.at(0);
  EXPECT_EQ(sqlInt(row[0]), 1700000000);
  EXPECT_EQ(sqlInt(row[1]), 5);
  EXPECT_EQ(sqlText(row[4]), "Fernpost");
}

TEST(AddErr, OnlyTheHostsOwnSecretMayReport) {
  RelayFixture relay;
  auto h = relay.registerHost(), other = relay.registerHost();
  Phone friendPhone{std::string(64, 'f'), "friend", "view", "", "d", 0, 0};
  ASSERT_FALSE(relay.store->addPhone(h.hostId, friendPhone));
  struct Case {
    const char* what;
    std::map<std::string, std::string> headers;
  } refused[] = {
      {"no secret", {}},
      {"a friend's token", {{"Authorization", "Bearer " + friendPhone.token}}},
      {"another host's secret", as(other)},
      {"the secret without Bearer", {{"Authorization", h.secret}}},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(relay.post("/api/adderr", report(h.hostId, 1), c.headers).status, 401) << c.what;
    EXPECT_EQ(relay.post("/api/adderr?k=" + friendPhone.token, report(h.hostId, 1), c.headers).status, 401) << c.what;
  }
  EXPECT_EQ(relay.store->errorCount(h.hostId).value, 0);
  EXPECT_EQ(relay.post("/api/adderr", report(h.hostId, 1), as(h)).status, 200);
  EXPECT_EQ(relay.store->errorCount(h.hostId).value, 1);
}

TEST(AddErr, SixtyPostsAnHourPerHost) {
  RelayFixture relay;
  auto h = relay.registerHost(), other = relay.registerHost();
  for (int i = 0; i < 60; ++i) ASSERT_EQ(relay.post("/api/adderr", report(h.hostId, 1), as(h)).status, 200) << i;
  EXPECT_EQ(relay.post("/api/adderr", report(h.hostId, 1), as(h)).status, 429);
  EXPECT_EQ(relay.post("/api/adderr", report(other.hostId, 1), as(other)).status, 200);
  relay.clock.advance(3600 * 1000);
  EXPECT_EQ(relay.post("/api/adderr", report(h.hostId, 1), as(h)).status, 200);
}

TEST(Logs, NameMethodPathStatusAndHostButNoSecret) {
  host::test::TempFolder folder;
  std::string logFile = folder.path() + "/relay.log";
  RelayFixture relay;
  auto h = relay.registerHost();
  // The log target is shared by the whole process, so it is set back to stderr below before the
  // temporary folder goes away.
  ASSERT_FALSE(host::setLogFile(logFile));
  // The wrong secret contains the real one, so a log line that kept the query of a refused request
  // would be caught by the search for h.secret.
  relay.get("/host/ctl?hostId=" + h.hostId + "&secret=wrong" + h.secret);
  // Dropping the socket at once ends its handler, which is what brings the 101 line.
  relay.connectHost(h).reset();
  auto reg = relay.post("/api/host/register", R"({"name":"pc"})");
  // The control socket's line comes when its handler ends, after the socket closed.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (host::platform::readFile(logFile).value.find(" 101 ") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  host::setLogToStderr();
  auto newSecret = host::jsonRead(reg.body).value["secret"].get<std::string>();
  auto log = host::platform::readFile(logFile).value;
  // The host column is "-" because a refused caller has not proved which host it is.
  EXPECT_NE(log.find("GET /host/ctl 401 -"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /host/ctl 101 " + h.hostId), std::string::npos) << log;
  EXPECT_NE(log.find("POST /api/host/register 200"), std::string::npos) << log;
  EXPECT_EQ(log.find(h.secret), std::string::npos);
  EXPECT_EQ(log.find(newSecret), std::string::npos);
  // Not even the word may appear, which rules out logged query strings and reply bodies whatever
  // their values.
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST(Logs, APathCannotForgeALine) {
  host::test::TempFolder folder;
  std::string logFile = folder.path() + "/relay.log";
  RelayFixture relay;
  ASSERT_FALSE(host::setLogFile(logFile));
  relay.get("/h/x%0A00:00:00%20POST%20/api/host/register%20200%20-%09%1b%7f/ws");
  relay.get("/web/a%0D%0Ab");
  host::setLogToStderr();
  auto lines = host::split(host::platform::readFile(logFile).value, '\n', false);
  ASSERT_EQ(lines.size(), 2u) << host::platform::readFile(logFile).value;
  EXPECT_EQ(lines[0].substr(9), "GET /h/x\\n00:00:00 POST /api/host/register 200 -\\t\\x1b\\x7f/ws 401 -");
  EXPECT_EQ(lines[1].substr(9), "GET /web/a\\r\\nb 404 -");
}

}  // namespace
}  // namespace relay::test
