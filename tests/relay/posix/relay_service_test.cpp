// The host's relay link against the relay service program (build/relay), plain and over TLS with the test
// CA: registration, a phone paired with a code the host asked for, its plain request and WebSocket carried
// through a tunnel to the host's own server, the link coming back after the service restarts, and the owner
// binding the PC in the service's web client in headless Chromium.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/json.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "net/websocket.h"
#include "platform/process.h"
#include "relay/relay_fixture.h"
#include "relay/manage_page.h"
#include "relay/phones.h"
#include "relay/relay_loop.h"
#include "relay/tunnel_open.h"
#include "support/posix/page_check.h"
#include "support/posix/relay_program.h"
#include "support/posix/test_ca.h"

namespace host {
namespace {

using namespace std::chrono_literals;

// Stands in for the host's own routes: its relay status, a plain reply naming the request, a WebSocket that
// echoes.
void localRoutes(net::Response& w, net::Request& r) {
  if (r.path() == "/relay") return handleRelayStatus(w, r);
  if (r.path() == "/ws") {
    auto ws = net::acceptWebSocket(w, r, net::AcceptOptions{net::wsOrigins(), 1 << 20});
    if (!ws.ok()) return;
    for (auto m = ws.value->read(); m.ok(); m = ws.value->read())
      if (ws.value->sendText("local " + m.value.data)) break;
    return;
  }
  net::reply(w, 200, "text/plain", "local " + r.method() + " " + r.target());
}

net::HttpReply call(const std::string& method, const std::string& url, const std::string& body = "") {
  net::HttpCall c;
  c.method = method;
  c.url = url;
  c.body = body;
  c.timeout = 20s;
  auto r = net::httpDo(c);
  EXPECT_TRUE(r.ok()) << url.substr(0, url.find('?')) << ": " << r.err.text();
  return r.value;
}

class RelayServiceTest : public test::RelayTest {
 protected:
  RelayServiceTest() : savedCa_(platform::getEnv("SSL_CERT_FILE")) {
    platform::setEnv("SSL_CERT_FILE", test::testCertificates().caFile);
    options().listen = "127.0.0.1:" + std::to_string(local_.port());
    relayTimes().firstDelay = 100ms;
  }

  ~RelayServiceTest() override {
    // The loop ends once its control socket is gone and it sleeps.
    stop_ = true;
    if (service_) service_->stop();
    if (loop_.joinable()) loop_.join();
    platform::setEnv("SSL_CERT_FILE", savedCa_.value_or(""));
  }

  // Starts build/relay in the test folder and the host's relay loop against it, and waits for the link.
  void link() {
    ASSERT_TRUE(service().start());
    options().relay = service().url("");
    relayLoopClock clock{[] { return std::chrono::steady_clock::now(); },
                         [this](std::chrono::milliseconds d) {
                           for (auto left = d; left > 0ms && !stop_; left -= 10ms) std::this_thread::sleep_for(10ms);
                           return !stop_.load();
                         }};
    loop_ = std::thread([clock] { relayLoop(relayTunnel, clock); });
    ASSERT_TRUE(log.waitFor("已連上中繼", 1, 20s)) << log.text();
  }

  // The service program, made on first use (plain or TLS as asked then).
  test::RelayProgram& service(bool tls = false) {
    if (!service_) service_ = std::make_unique<test::RelayProgram>(folder.path(), tls);
    return *service_;
  }

  std::string localUrl(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(local_.port()) + target;
  }

  // The whole road, then a restart of the service under the running link.
  void phoneRoadAndRestart(bool tls) {
    test::RelayProgram& service = this->service(tls);
    ASSERT_NO_FATAL_FAILURE(link());
    const std::string conf = platform::readFile(confPath()).value;
    const std::string hostId = relayCurrent().HostID;
    ASSERT_EQ(hostId.size(), 32u) << conf;
    EXPECT_EQ(conf.rfind(R"({"relay":")" + service.url("") + R"(","hostId":")" + hostId + "\"", 0), 0u) << conf;

    for (int i = 0; i < 500 && !relayStatusNow().online; ++i) std::this_thread::sleep_for(10ms);
    relayRequestCodeT("control", 24, false);
    std::string code;
    for (int i = 0; i < 1000 && code.empty(); ++i) {
      code = relayLiveCode();
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(code.size(), 9u) << code;  // "XXXX-XXXX", shown and passed on as the relay sent it
    auto paired = jsonRead(call("POST", service.url("/api/phone/pair"),
                                jsonWrite(Json{{"code", code}, {"name", "phone"}, {"device", "d1"}}))
                               .body);
    ASSERT_TRUE(paired.ok());
    const std::string token = paired.value.value("token", "");
    ASSERT_EQ(token.size(), 64u) << paired.value.dump();

    auto askThrough = [&] {
      return call("POST", service.url("/h/" + hostId + "/api/echo?x=1&k=" + token), "body");
    };
    auto plain = askThrough();
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(plain.body, "local POST /api/echo?x=1&k=" + token);
    {
      auto ws = net::dialWebSocket(service.wsUrl("/h/" + hostId + "/ws?k=" + token));
      ASSERT_TRUE(ws.ok()) << ws.err.text();
      ASSERT_FALSE(ws.value->sendText("hello"));
      auto m = ws.value->read();
      ASSERT_TRUE(m.ok()) << m.err.text();
      EXPECT_EQ(m.value.data, "local hello");
      ws.value->closeNow();
    }

    // Restarted on the same port and database: the host comes back with its registration, the phone's
    // token still works.
    service.stop();
    ASSERT_TRUE(log.waitFor("中繼斷線", 1, 10s)) << log.text();
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(log.waitFor("已連上中繼", 2, 20s)) << log.text();
    net::HttpReply again;
    for (int i = 0; i < 100 && again.status != 200; ++i) {
      again = askThrough();
      if (again.status != 200) std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(again.body, plain.body);
    EXPECT_EQ(platform::readFile(confPath()).value, conf) << "registered anew";
    EXPECT_EQ(log.text().find(relayCurrent().Secret), std::string::npos);
  }

 private:
  net::TestServer local_{localRoutes};
  std::optional<std::string> savedCa_;
  std::unique_ptr<test::RelayProgram> service_;
  std::atomic<bool> stop_{false};
  std::thread loop_;
};

TEST_F(RelayServiceTest, PhoneRoadAndRestartOverPlainHttp) { phoneRoadAndRestart(false); }

TEST_F(RelayServiceTest, PhoneRoadAndRestartOverTls) { phoneRoadAndRestart(true); }

// A new owner as the tray sends them: the host's code in the relay's web client ("/web/#bind="), signed in
// with a browser.
TEST_F(RelayServiceTest, OwnerBindsThePcOnTheAccountPageInABrowser) {
  if (auto why = test::browserMissing(); !why.empty()) GTEST_SKIP() << why;
  const std::string account = "mei@example.com", password = "moon-cake 8";
  ASSERT_TRUE(service().addAccount(account, password));
  ASSERT_NO_FATAL_FAILURE(link());
  for (int i = 0; i < 500 && !relayStatusNow().online; ++i) std::this_thread::sleep_for(10ms);

  // A code later than the page's wait shows on the next look, as on a reload.
  auto status = jsonRead(call("GET", localUrl("/relay?newcode=1")).body);
  for (int i = 0; i < 20 && status.ok() && status.value.value("code", "").empty(); ++i) {
    std::this_thread::sleep_for(100ms);
    status = jsonRead(call("GET", localUrl("/relay")).body);
  }
  ASSERT_TRUE(status.ok());
  const std::string code = status.value.value("code", "");
  ASSERT_EQ(code.size(), 9u) << status.value.dump();  // "XXXX-XXXX" reaches "#bind=" as it is

  auto run = test::runPage(service().url("/web/#bind=" + code),
                           {test::step::fill("[data-testid=signin-account]", account),
                            test::step::fill("[data-testid=signin-password]", password), test::step::click("登入"),
                            test::step::waitText("已綁定："), test::step::text("[data-testid=notice]")});
  ASSERT_TRUE(run.ok) << "step " << run.failedStep << ": " << run.error << "\n" << run.pageText;
  EXPECT_EQ(run.texts, std::vector<std::string>{"已綁定：desk-pc"});
  EXPECT_TRUE(run.scriptErrors.empty()) << run.report;
  EXPECT_TRUE(log.waitFor("帳號：" + account, 1, 10s)) << log.text();

  // The owner's phone signs in with the same account and gets an owner token the host admits.
  auto login = jsonRead(call("POST", service().url("/api/account/login"),
                             jsonWrite(Json{{"account", account}, {"password", password}}))
                            .body);
  ASSERT_TRUE(login.ok());
  const std::string session = login.value.value("session", "");
  ASSERT_FALSE(session.empty()) << login.value.dump();
  net::HttpCall ask;
  ask.method = "POST";
  ask.url = service().url("/api/account/phone");
  ask.headers = {{"Authorization", "Bearer " + session}};
  ask.body = jsonWrite(Json{{"hostId", relayCurrent().HostID}, {"name", "Mei's phone"}, {"device", "d-1"}});
  ask.timeout = 20s;
  auto phone = net::httpDo(ask);
  ASSERT_TRUE(phone.ok()) << phone.err.text();
  auto owner = jsonRead(phone.value.body);
  ASSERT_TRUE(owner.ok()) << phone.value.body;
  EXPECT_EQ(phone.value.status, 200);
  EXPECT_EQ(owner.value.value("role", ""), "owner");
  EXPECT_EQ(owner.value.value("exp", -1), 0);
  const std::string token = owner.value.value("token", "");
  ASSERT_EQ(token.size(), 64u) << phone.value.body;
  for (int i = 0; i < 500 && !tokenInfo(token).found; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(tokenInfo(token).role, "owner");
}

}  // namespace
}  // namespace host
