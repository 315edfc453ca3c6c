// The host's relay link against the relay service program (build/relay), plain and over TLS with the test
// CA: registration, a phone paired with a code the host asked for, its plain request and WebSocket carried
// through a tunnel to the host's own server, and the link coming back after the service restarts.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/json.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "net/websocket.h"
#include "platform/process.h"
#include "relay/relay_fixture.h"
#include "relay/relay_loop.h"
#include "relay/tunnel_open.h"
#include "support/posix/relay_program.h"
#include "support/posix/test_ca.h"

namespace host {
namespace {

using namespace std::chrono_literals;

// Stands in for the host's own routes: a plain reply naming the request, a WebSocket that echoes.
void localRoutes(net::Response& w, net::Request& r) {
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
  ~RelayServiceTest() override { platform::setEnv("SSL_CERT_FILE", savedCa_.value_or("")); }

  // The whole road, then a restart of the service under the running link.
  void phoneRoadAndRestart(bool tls) {
    test::RelayProgram service(folder.path(), tls);
    ASSERT_TRUE(service.start());
    options().relay = service.url("");
    std::atomic<bool> stop{false};
    relayLoopClock clock{[] { return std::chrono::steady_clock::now(); },
                         [&stop](std::chrono::milliseconds d) {
                           for (auto left = d; left > 0ms && !stop; left -= 10ms) std::this_thread::sleep_for(10ms);
                           return !stop.load();
                         }};
    std::thread loop([&] { relayLoop(relayTunnel, clock); });
    struct Ending {  // the loop ends once its control socket is gone and it sleeps
      std::atomic<bool>& stop;
      test::RelayProgram& service;
      std::thread& loop;
      ~Ending() {
        stop = true;
        service.stop();
        loop.join();
      }
    } ending{stop, service, loop};

    ASSERT_TRUE(log.waitFor("已連上中繼", 1, 20s)) << log.text();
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
    ASSERT_EQ(code.size(), 6u);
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
};

TEST_F(RelayServiceTest, PhoneRoadAndRestartOverPlainHttp) { phoneRoadAndRestart(false); }

TEST_F(RelayServiceTest, PhoneRoadAndRestartOverTls) { phoneRoadAndRestart(true); }

}  // namespace
}  // namespace host
