/*
 * Tests the server's TLS side with certificates made for the tests: which files it refuses, that
 * HTTPS and WSS work through it, and that clients stalling before a request are cut off. The
 * clients run in the same process, so SSL_CERT_FILE is pointed at the test authority before they
 * connect and set back at the end. The two helper functions bring a raw connection to a chosen
 * point of the handshake and leave it there. The last test runs them side by side, each on its own
 * thread, while a normal request is served.
 */
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <boost/asio/ssl.hpp>

#include <functional>
#include <future>
#include <optional>

#include "net/http_client.h"
#include "net/server_fixture.h"
#include "net/websocket.h"
#include "platform/system.h"
#include "support/posix/test_ca.h"
#include "support/raw_http.h"
#include "support/scoped_server_waits.h"
#include "support/stalled_client.h"

namespace host::net {
namespace {

TEST(TlsServer, RefusesCertificatesItCannotUse) {
  const auto& certs = test::testCertificates();
  const std::string missing = certs.folder + "/missing.pem";
  // The third case pairs two readable files that do not belong together, and the error has to name
  // the key; the fourth offers a key file as the certificate.
  struct Case {
    std::string cert, key, named;  // named: the file the error must name
  } cases[] = {
      {missing, certs.localhost.key, missing},
      {certs.localhost.cert, missing, missing},
      {certs.localhost.cert, certs.otherHost.key, certs.otherHost.key},
      {certs.localhost.key, certs.localhost.key, certs.localhost.key},
  };
  for (const auto& c : cases) {
    // A new server for each case, so nothing that a failed useTls had already loaded can affect
    // the next one.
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
  // The handler never reads this body, yet the reply must still reach the client. A TLS record
  // carries at most 16384 bytes, so the body spans at least 19 of them.
  call.body = std::string(300000, 'x');
  call.timeout = std::chrono::seconds(10);
  auto r = httpDo(call);
  ASSERT_TRUE(r.ok()) << r.err.text();
  EXPECT_EQ(r.value.body, "POST /a?b=c from 127.0.0.1:");

  auto ws = dialWebSocket("wss://127.0.0.1:" + std::to_string(server.port()) + "/ws");
  ASSERT_TRUE(ws.ok()) << ws.err.text();
  // Takes at least 13 TLS records each way, whereas "hi" fits in one.
  const std::string big(200000, 'm');
  for (const std::string& text : {std::string("hi"), big}) {
    // sendText returns an Error, which is false on success.
    ASSERT_FALSE(ws.value->sendText(text));
    auto m = ws.value->read();
    ASSERT_TRUE(m.ok()) << m.err.text();
    EXPECT_EQ(m.value.data, "echo " + text);
  }
  ws.value->closeNow();
  platform::setEnv("SSL_CERT_FILE", savedCa.value_or(""));
}

// Sends a real ClientHello and stops there: the server answers with its part and waits for the rest. The hello
// is made in memory, so the client never reads the server's answer and cannot finish the handshake by chance.
void sendClientHelloOnly(test::StalledClient& client) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL* ssl = SSL_new(ctx);
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(BIO_s_mem());
  SSL_set_bio(ssl, in, out);  // the SSL owns both now
  SSL_set_connect_state(ssl);
  // The input BIO is empty, so the handshake writes its hello to the output BIO and then stops,
  // asking for more to read.
  int rc = SSL_do_handshake(ssl);
  EXPECT_EQ(SSL_get_error(ssl, rc), SSL_ERROR_WANT_READ);
  char* hello = nullptr;
  // This points into the BIO's own memory, so the bytes must be copied into a string before
  // SSL_free releases it.
  long size = BIO_get_mem_data(out, &hello);
  ASSERT_GT(size, 0);
  client.send(std::string(hello, static_cast<size_t>(size)));
  SSL_free(ssl);
  SSL_CTX_free(ctx);
}

// Completes the handshake and sends no request.
void handshakeOnly(test::StalledClient& client) {
  // No verify mode is set, so the server's certificate is not checked and this context needs no
  // authority file.
  boost::asio::ssl::context ctx(boost::asio::ssl::context::tls_client);
  // The stream only refers to the client's socket, so the connection stays open when the stream is
  // destroyed on return.
  boost::asio::ssl::stream<boost::asio::ip::tcp::socket&> tls(client.socket(), ctx);
  boost::system::error_code ec;
  tls.handshake(boost::asio::ssl::stream_base::client, ec);
  EXPECT_FALSE(ec) << ec.message();
  client.restartClock();  // the header's limit starts now
}

TEST(TlsServer, ClientsThatStallTheHandshakeOrOweAHeaderAreCutOff) {
  using std::chrono::milliseconds;
  const auto& certs = test::testCertificates();
  auto savedCa = platform::getEnv("SSL_CERT_FILE");
  platform::setEnv("SSL_CERT_FILE", certs.caFile);
  const ServerWaits waits{milliseconds(400), milliseconds(1200)};
  test::ScopedServerWaits shortened(waits);
  TestServer server([](Response& w, Request& r) { replyJson(w, "served " + r.path()); }, certs.localhost.cert,
                    certs.localhost.key);
  // The half record is built with an explicit length of 10, because its fifth byte is zero and
  // would otherwise end the string.
  struct Case {
    const char* name;
    std::function<void(test::StalledClient&)> start;
    std::optional<bool> answered;  // the server sent handshake bytes before it gave up (after it: tickets, maybe)
  } cases[] = {
      {"silent", [](test::StalledClient&) {}, false},
      {"half a record", [](test::StalledClient& c) { c.send(std::string("\x16\x03\x01\x02\x00hello", 10)); }, false},
      {"a ClientHello and no more", sendClientHelloOnly, true},
      {"handshake done, no header", handshakeOnly, std::nullopt},
  };
  // Each future waits for its client when destroyed, so no client thread outlives the server or
  // the cases it refers to.
  std::vector<std::future<test::StalledClient::Outcome>> outcomes;
  for (const auto& c : cases)
    outcomes.push_back(std::async(std::launch::async, [&server, &c] {
      test::StalledClient client(server.port());
      EXPECT_TRUE(client.connected());
      c.start(client);
      return client.waitClosed(std::chrono::seconds(10));
    }));
  // By now the stalled clients should be connected, and their 400 ms are not yet over, so the next
  // request is served beside them.
  std::this_thread::sleep_for(milliseconds(100));
  HttpCall call;
  call.url = "https://127.0.0.1:" + std::to_string(server.port()) + "/fine";
  call.timeout = std::chrono::seconds(10);
  auto fine = httpDo(call);
  ASSERT_TRUE(fine.ok()) << fine.err.text();
  EXPECT_EQ(fine.value.body, "served /fine");
  for (size_t i = 0; i < outcomes.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    auto out = outcomes[i].get();
    EXPECT_TRUE(out.closed);
    // An empty optional means that either outcome is accepted; *answered is read only when a value
    // is there.
    if (cases[i].answered) {
      EXPECT_EQ(!out.received.empty(), *cases[i].answered);
    }
    // The same 400 ms minimum applies to the handshake cases and to the missing header, whose
    // clock was restarted after the handshake.
    EXPECT_GE(out.after, waits.header) << "cut off before its time";
  }
  platform::setEnv("SSL_CERT_FILE", savedCa.value_or(""));
}

}  // namespace
}  // namespace host::net
