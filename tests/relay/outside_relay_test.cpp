// The relay link against the fake relay program (tests/fakerelay) running outside this process: on Windows
// under wine, the Windows network stack against the Linux one. Runs when CORVANE_TEST_RELAY names its plain
// URL; CORVANE_TEST_RELAY_TLS its https URL and CORVANE_TEST_RELAY_CA the CA that signed it. scripts/test.sh
// starts the program and sets them.
#include <gtest/gtest.h>

#include <thread>

#include "base/json.h"
#include "core/options.h"
#include "net/http_client.h"
#include "net/websocket.h"
#include "platform/system.h"
#include "relay/phones.h"
#include "relay/register.h"
#include "relay/relay_ctl.h"
#include "relay/relay_times.h"
#include "support/log_capture.h"
#include "support/test_folder.h"
#include "support/tls_servers.h"

namespace host {
namespace {

using namespace std::chrono_literals;

// Scripts the fake relay program through its /fake routes.
class RelayProgram {
 public:
  explicit RelayProgram(std::string base) : base_(std::move(base)) {}
  Json call(const std::string& method, const std::string& target, const std::string& body = "") const {
    net::HttpCall c;
    c.method = method;
    c.url = base_ + target;
    c.body = body;
    c.timeout = 30s;
    auto r = net::httpDo(c);
    EXPECT_TRUE(r.ok()) << target << ": " << r.err.text();
    auto json = jsonRead(r.value.body);
    return json.ok() ? json.value : Json();
  }

 private:
  std::string base_;
};

class OutsideRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto url = platform::getEnv("CORVANE_TEST_RELAY");
    if (!url || url->empty()) GTEST_SKIP() << "CORVANE_TEST_RELAY is not set (scripts/test.sh starts the fake relay)";
    plain_ = *url;
    saved_ = options();
    options().relaycfg = platform::joinPath(folder_.path(), "relay.json");
    options().name = "wine-pc";
    relayTimes().keepAlive = 200ms;
    RelayProgram(plain_).call("POST", "/fake/reset");
  }
  void TearDown() override {
    if (!plain_.empty()) options() = saved_;
    relayTimes() = relayTiming{};
  }

  // Registration, then a control session with tokens, an "open" and a drop, against the relay at base.
  void registerAndServe(const std::string& base) {
    RelayProgram program(plain_);
    test::LogCapture log;
    options().relay = base;
    program.call("POST", "/fake/register?status=500", R"({"ok":true,"hostId":"wh1","secret":"ws1"})");
    auto reg = relayEnsureRegistered();
    ASSERT_TRUE(reg.ok()) << reg.err.text();
    EXPECT_EQ(platform::readFile(options().relaycfg).value,
              R"({"relay":")" + base + R"(","hostId":"wh1","secret":"ws1"})");
    Json seen = program.call("GET", "/fake/registrations");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["body"], R"({"name":"wine-pc"})");
    EXPECT_EQ(seen[0]["ctype"], "application/json");

    std::mutex mu;
    std::vector<tunnelOpen> opened;
    std::thread ctl([&] {
      relayCtl(reg.value, [&](const relayConf&, const tunnelOpen& o) {
        std::lock_guard lock(mu);
        opened.push_back(o);
      });
    });
    Json waited = program.call("GET", "/fake/ctl/wait?sessions=1");
    if (waited.value("ok", false)) {
      Json messages = program.call("GET", "/fake/ctl/messages?n=2");
      ASSERT_GE(messages.size(), 2u);
      EXPECT_EQ(messages[0]["data"], R"({"t":"url","url":""})");
      EXPECT_EQ(messages[1]["data"], R"({"t":"ping"})");
      program.call("POST", "/fake/ctl/send", R"({"t":"tokens","list":["wk"],"owner":"w@x"})");
      program.call("POST", "/fake/ctl/send", R"({"t":"open","sid":"w1","path":"/ws?i=0"})");
      for (int i = 0; i < 500; ++i) {
        std::lock_guard lock(mu);
        if (!opened.empty()) break;
        std::this_thread::sleep_for(10ms);
      }
      {
        std::lock_guard lock(phoneMu);
        EXPECT_EQ(tokenSet.count("wk"), 1u);
      }
      program.call("POST", "/fake/ctl/drop");
    }
    ctl.join();
    ASSERT_TRUE(waited.value("ok", false)) << log.text();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].sid, "w1");
    Json dials = program.call("GET", "/fake/ctl/dials");
    ASSERT_EQ(dials.size(), 1u);
    EXPECT_EQ(dials[0]["query"], "hostId=wh1&secret=ws1");
    EXPECT_TRUE(log.has("已連上中繼"));
    EXPECT_TRUE(log.has("中繼斷線"));
    EXPECT_EQ(log.text().find("ws1"), std::string::npos);
  }

  std::string plain_;

 private:
  test::TempFolder folder_;
  Options saved_;
};

TEST_F(OutsideRelayTest, RegistersAndServesTheControlSocketOverPlainHttp) { registerAndServe(plain_); }

TEST_F(OutsideRelayTest, RegistersAndServesTheControlSocketOverTls) {
  auto tls = platform::getEnv("CORVANE_TEST_RELAY_TLS");
  auto ca = platform::getEnv("CORVANE_TEST_RELAY_CA");
  if (!tls || !ca) GTEST_SKIP() << "CORVANE_TEST_RELAY_TLS or CORVANE_TEST_RELAY_CA is not set";
#ifdef _WIN32
  // scripts/test.sh gives the TLS test servers the fake relay's certificates, so trusting their CA in the
  // prefix trusts the relay's.
  std::string why;
  if (!test::tlsServers(&why)) GTEST_SKIP() << why;
  registerAndServe(*tls);
#else
  auto saved = platform::getEnv("SSL_CERT_FILE");
  platform::setEnv("SSL_CERT_FILE", *ca);
  registerAndServe(*tls);
  platform::setEnv("SSL_CERT_FILE", saved.value_or(""));
#endif
}

}  // namespace
}  // namespace host
