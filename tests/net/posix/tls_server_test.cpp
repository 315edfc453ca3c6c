#include <gtest/gtest.h>

#include "net/http_client.h"
#include "net/server_fixture.h"
#include "net/websocket.h"
#include "platform/system.h"
#include "support/posix/test_ca.h"
#include "support/raw_http.h"

namespace host::net {
namespace {

TEST(TlsServer, RefusesCertificatesItCannotUse) {
  const auto& certs = test::testCertificates();
  const std::string missing = certs.folder + "/missing.pem";
  struct Case {
    std::string cert, key, named;  // named: the file the error must name
  } cases[] = {
      {missing, certs.localhost.key, missing},
      {certs.localhost.cert, missing, missing},
      {certs.localhost.cert, certs.otherHost.key, certs.otherHost.key},
      {certs.localhost.key, certs.localhost.key, certs.localhost.key},
  };
  for (const auto& c : cases) {
    HttpServer server([](Response&, Request&) {});
    Error err = server.useTls(c.cert, c.key);
    ASSERT_TRUE(err) << c.cert << " + " << c.key;
    EXPECT_NE(err.text().find(c.named), std::string::npos) << err.text();
  }
  HttpServer server([](Response&, Request&) {});
  EXPECT_FALSE(server.useTls(certs.localhost.cert, certs.localhost.key));
}

TEST(TlsServer, ServesHttpsAndWssAndShrugsOffPlainClients) {
  const auto& certs = test::testCertificates();
  auto savedCa = platform::getEnv("SSL_CERT_FILE");
  platform::setEnv("SSL_CERT_FILE", certs.caFile);
  TestServer server(
      [](Response& w, Request& r) {
        if (r.path() == "/ws") {
          auto ws = acceptWebSocket(w, r, AcceptOptions{wsOrigins(), 1 << 20});
          if (!ws.ok()) return;
          for (auto m = ws.value->read(); m.ok(); m = ws.value->read())
            if (ws.value->sendText("echo " + m.value.data)) break;
          return;
        }
        reply(w, 200, "text/plain", r.method() + " " + r.target() + " from " + r.remoteAddr().substr(0, 10));
      },
      certs.localhost.cert, certs.localhost.key);
  const std::string base = "https://127.0.0.1:" + std::to_string(server.port());

  // A client that speaks plain HTTP to it gets no reply, and the server goes on.
  EXPECT_EQ(test::rawHttp(server.port(), "GET / HTTP/1.1\r\nHost: a\r\n\r\n").find("HTTP/1.1"), std::string::npos);

  HttpCall call;
  call.method = "POST";
  call.url = base + "/a?b=c";
  call.body = std::string(300000, 'x');
  call.timeout = std::chrono::seconds(10);
  auto r = httpDo(call);
  ASSERT_TRUE(r.ok()) << r.err.text();
  EXPECT_EQ(r.value.body, "POST /a?b=c from 127.0.0.1:");

  auto ws = dialWebSocket("wss://127.0.0.1:" + std::to_string(server.port()) + "/ws");
  ASSERT_TRUE(ws.ok()) << ws.err.text();
  const std::string big(200000, 'm');
  for (const std::string& text : {std::string("hi"), big}) {
    ASSERT_FALSE(ws.value->sendText(text));
    auto m = ws.value->read();
    ASSERT_TRUE(m.ok()) << m.err.text();
    EXPECT_EQ(m.value.data, "echo " + text);
  }
  ws.value->closeNow();
  platform::setEnv("SSL_CERT_FILE", savedCa.value_or(""));
}

}  // namespace
}  // namespace host::net
