#include <gtest/gtest.h>

#include "base/strings.h"
#include "crypto/sha256.h"
#include "net/download.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "net/url.h"
#include "net/websocket.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "support/http_test_routes.h"
#include "support/posix/test_ca.h"
#include "support/posix/tls_proxy.h"
#include "support/resident_memory.h"
#include "support/test_folder.h"

namespace host::net {
namespace {

using namespace std::chrono_literals;

// The test routes, and WebSocket echo on "/ws" with a read limit of 5 MiB, behind TLS with the given
// certificate; the test CA is trusted through SSL_CERT_FILE.
class TlsServer {
 public:
  explicit TlsServer(const test::TestCertificates::Pair& cert)
      : proxy_(plain_.port(), cert.cert, cert.key) {
    platform::setEnv("SSL_CERT_FILE", test::testCertificates().caFile);
  }
  std::string url(const std::string& target, const char* host = "localhost") const {
    return "https://" + std::string(host) + ":" + std::to_string(proxy_.port()) + target;
  }
  std::string wsUrl(const std::string& target) const {
    return "wss://localhost:" + std::to_string(proxy_.port()) + target;
  }
  std::string plainUrl(const std::string& target) const { return plain_.url(target); }

 private:
  static void serve(Response& w, Request& r) {
    if (r.path() != "/ws") return test::serveTestRoute(w, r);
    auto ws = acceptWebSocket(w, r, AcceptOptions{wsOrigins(), 5u << 20});
    if (!ws.ok()) return;
    for (;;) {
      auto m = ws.value->read();
      if (!m.ok()) break;
      if (m.value.binary ? ws.value->sendBinary(m.value.data) : ws.value->sendText(m.value.data)) break;
    }
    ws.value->closeNow();
  }

  TestServer plain_{serve};
  test::TlsProxy proxy_;
};

const auto& certs() { return test::testCertificates(); }

TEST(Https, GetThroughTheTestCaByNameAndAddress) {
  TlsServer s(certs().localhost);
  for (const char* host : {"localhost", "127.0.0.1"}) {
    HttpCall c;
    c.url = s.url("/echo", host);
    c.timeout = 10s;
    auto r = httpDo(c);
    ASSERT_TRUE(r.ok()) << host << ": " << r.err.text();
    EXPECT_EQ(r.value.body, "GET ");
  }
}

TEST(Https, RefusesBadCertificatesSayingWhy) {
  struct Case {
    const test::TestCertificates::Pair* cert;
    const char* why;
  } cases[] = {
      {&certs().otherHost, "hostname mismatch"},
      {&certs().expired, "certificate has expired"},
      {&certs().unknownCa, "unable to get local issuer certificate"},
  };
  for (const auto& c : cases) {
    TlsServer s(*c.cert);
    HttpCall call;
    call.url = s.url("/echo?token=secret");
    call.timeout = 10s;
    auto r = httpDo(call);
    ASSERT_FALSE(r.ok()) << c.why;
    EXPECT_TRUE(contains(r.err.text(), "certificate refused")) << r.err.text();
    EXPECT_TRUE(contains(r.err.text(), c.why)) << r.err.text();
    EXPECT_FALSE(contains(r.err.text(), "secret")) << r.err.text();
    auto ws = dialWebSocket(s.wsUrl("/ws"));
    ASSERT_FALSE(ws.ok());
    EXPECT_TRUE(contains(ws.err.text(), c.why)) << ws.err.text();
  }
}

TEST(Https, RedirectsStayOnHttps) {
  TlsServer s(certs().localhost);
  HttpCall c;
  c.timeout = 10s;
  c.url = s.url("/hop?n=9");
  auto ten = httpDo(c);
  ASSERT_TRUE(ten.ok()) << ten.err.text();
  EXPECT_EQ(ten.value.body, "GET ");
  c.url = s.url("/hop?n=10");
  auto eleven = httpDo(c);
  ASSERT_FALSE(eleven.ok());
  EXPECT_TRUE(contains(eleven.err.text(), "stopped after 10 redirects")) << eleven.err.text();
  c.url = s.url("/to?url=") + queryEscape(s.plainUrl("/echo?token=secret"));
  auto down = httpDo(c);
  ASSERT_FALSE(down.ok());
  EXPECT_TRUE(contains(down.err.text(), "https to http")) << down.err.text();
  EXPECT_FALSE(contains(down.err.text(), "secret")) << down.err.text();
}

TEST(Wss, EchoesTextAndBinaryOfEverySize) {
  TlsServer s(certs().localhost);
  auto ws = dialWebSocket(s.wsUrl("/ws?i=1"));
  ASSERT_TRUE(ws.ok()) << ws.err.text();
  const test::PatternBody pattern;
  for (size_t size : {size_t(1), size_t(64) << 10, size_t(4) << 20}) {
    std::string binary = pattern.whole(size);
    std::string text(size, 'a');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
    ASSERT_FALSE(ws.value->sendText(text, 10s));
    ASSERT_FALSE(ws.value->sendBinary(binary, 10s));
    auto m1 = ws.value->read();
    auto m2 = ws.value->read();
    ASSERT_TRUE(m1.ok() && m2.ok()) << size;
    EXPECT_FALSE(m1.value.binary);
    EXPECT_TRUE(m1.value.data == text) << size;
    EXPECT_TRUE(m2.value.binary);
    EXPECT_TRUE(m2.value.data == binary) << size;
  }
}

TEST(Wss, MessageOverTheReadLimitEndsTheConnection) {
  TlsServer s(certs().localhost);
  auto ws = dialWebSocket(s.wsUrl("/ws"));
  ASSERT_TRUE(ws.ok()) << ws.err.text();
  ws.value->setReadLimit(64 << 10);
  ASSERT_FALSE(ws.value->sendBinary(std::string((64 << 10) + 1, 'x'), 10s));
  auto over = ws.value->read();
  // Over TLS, Beast reports the failed TLS close that follows the too-big message rather than the size.
  ASSERT_FALSE(over.ok());
  EXPECT_TRUE(ws.value->sendText("after", 2s));
  EXPECT_FALSE(ws.value->read().ok());
}

TEST(Https, LargeDownloadStreamsInBoundedMemory) {
  TlsServer s(certs().localhost);
  test::TempFolder dir;
  const std::uint64_t n = 200ull << 20;
  crypto::Sha256 want;
  const test::PatternBody pattern;
  for (std::uint64_t i = 0; i * test::PatternBody::kBlock < n; ++i) want.update(pattern.block(i, n));
  const std::string target = platform::joinPath(dir.path(), "big.zip");

  test::ResidentPeak peak;
  auto r = downloadFile(s.url("/bytes?n=" + std::to_string(n)), target);
  const std::uint64_t growth = peak.growth();
  ASSERT_TRUE(r.ok()) << r.err.text();
  EXPECT_EQ(r.value.bytes, n);
  EXPECT_LT(growth, 16u << 20) << "resident memory grew by " << growth << " bytes";
  EXPECT_EQ(crypto::toHex(r.value.sha256), crypto::toHex(want.finish().value));
  // The file itself, read back.
  auto file = platform::openForRead(target);
  ASSERT_TRUE(file.ok());
  crypto::Sha256 onDisk;
  std::string buf(1 << 20, '\0');
  std::uint64_t size = 0;
  for (;;) {
    auto got = file.value->read(buf.data(), buf.size());
    ASSERT_TRUE(got.ok());
    if (got.value == 0) break;
    size += got.value;
    onDisk.update(std::string_view(buf.data(), got.value));
  }
  EXPECT_EQ(size, n);
  EXPECT_EQ(onDisk.finish().value, r.value.sha256);
}

}  // namespace
}  // namespace host::net
