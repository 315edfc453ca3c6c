// The HTTPS and WSS clients against the TLS test servers: OpenSSL on Linux, WinHTTP on Windows (under wine,
// against servers on the Linux side, see support/tls_servers.h).
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

#include "base/queue.h"
#include "base/strings.h"
#include "net/http_client.h"
#include "net/url.h"
#include "net/websocket.h"
#include "support/byte_patterns.h"
#include "support/pattern_body.h"
#include "support/tls_servers.h"
#include "under_wine.h"

namespace host::net {
namespace {

using namespace std::chrono_literals;
using test::TlsServers;

class Tls : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    servers_ = test::tlsServers(&why);
    if (!servers_) GTEST_SKIP() << why;
  }

  WebSocketPtr dial(const std::string& target = "/ws") {
    auto ws = dialWebSocket(servers_->wss(TlsServers::Localhost, target));
    EXPECT_TRUE(ws.ok()) << ws.err.text();
    return std::move(ws.value);
  }

  const TlsServers* servers_ = nullptr;
};

// Each system's words for what was wrong with a certificate.
struct BadCertificate {
  TlsServers::Cert cert;
  const char* why;
};
#ifdef _WIN32
constexpr BadCertificate kBadCertificates[] = {
    {TlsServers::OtherHost, "host name mismatch"},
    {TlsServers::Expired, "certificate has expired"},
    {TlsServers::UnknownCa, "unknown certificate authority"},
};
#else
constexpr BadCertificate kBadCertificates[] = {
    {TlsServers::OtherHost, "hostname mismatch"},
    {TlsServers::Expired, "certificate has expired"},
    {TlsServers::UnknownCa, "unable to get local issuer certificate"},
};
#endif

TEST_F(Tls, HttpsGetThroughTheTestCaByNameAndAddress) {
  for (const char* host : {"localhost", "127.0.0.1"}) {
    // Wine's certificate check compares the host with DNS names only and refuses the address's IP entry.
    if (test::runningUnderWine() && std::string(host) == "127.0.0.1") continue;
    HttpCall c;
    c.url = servers_->https(TlsServers::Localhost, "/echo", host);
    c.timeout = 10s;
    auto r = httpDo(c);
    ASSERT_TRUE(r.ok()) << host << ": " << r.err.text();
    EXPECT_EQ(r.value.status, 200);
    EXPECT_EQ(r.value.body, "GET ");
  }
  HttpCall big;
  big.url = servers_->https(TlsServers::Localhost, "/bytes?n=3000000");
  big.timeout = 30s;
  auto r = httpDo(big);
  ASSERT_TRUE(r.ok()) << r.err.text();
  EXPECT_TRUE(r.value.body == test::PatternBody().whole(3000000));
}

// A read hands over what has arrived rather than waiting to fill the caller's buffer.
TEST_F(Tls, HttpsBodyPiecesComeAsTheyArrive) {
  for (std::optional<std::chrono::milliseconds> limit : {std::optional<std::chrono::milliseconds>(), {20s}}) {
    HttpCall c;
    c.url = servers_->https(TlsServers::Localhost, "/slow?ms=700");
    c.timeout = limit;
    auto r = httpOpen(c);
    ASSERT_TRUE(r.ok()) << r.err.text();
    std::string buf(1 << 18, '\0'), pieces;
    for (;;) {
      auto got = r.value->read(buf.data(), buf.size());
      ASSERT_TRUE(got.ok()) << got.err.text();
      if (got.value == 0) break;
      pieces += "[" + buf.substr(0, got.value) + "]";
    }
    EXPECT_EQ(pieces, "[first][second]");
  }
}

// A silence of the server within a TLS body ends the read with the idle limit's error, and bytes that keep
// coming keep it going; the call's own limit still ends the whole.
TEST_F(Tls, HttpsIdleLimitEndsASilenceWithinTheBody) {
  struct Case {
    const char* route;
    std::chrono::milliseconds idle;
    std::optional<std::chrono::milliseconds> timeout;
    const char* body;
    const char* error;
  } cases[] = {
      {"/slow?ms=1200", 300ms, std::nullopt, nullptr, "stalled: nothing received for 300 ms"},
      {"/trickle?n=8&ms=100", 300ms, std::nullopt, "01234567", nullptr},
      {"/trickle?n=30&ms=100", 300ms, 800ms, nullptr, "timed out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    HttpCall get;
    get.url = servers_->https(TlsServers::Localhost, c.route);
    get.idleLimit = c.idle;
    get.timeout = c.timeout;
    auto r = httpDo(get);
    if (c.body) {
      ASSERT_TRUE(r.ok()) << r.err.text();
      EXPECT_EQ(r.value.body, c.body);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_TRUE(contains(r.err.text(), c.error)) << r.err.text();
    }
  }
}

TEST_F(Tls, BadCertificatesAreRefusedSayingWhyWithoutTheQuery) {
  // Wine's WinHTTP reports every refused certificate as a secure channel failure, without the notification
  // that says what was wrong; there only the refusal itself can be checked.
  const bool saysWhy = !test::runningUnderWine();
  for (const auto& c : kBadCertificates) {
    SCOPED_TRACE(c.why);
    HttpCall call;
    call.url = servers_->https(c.cert, "/echo?token=secret");
    call.timeout = 10s;
    auto r = httpDo(call);
    ASSERT_FALSE(r.ok());
    auto ws = dialWebSocket(servers_->wss(c.cert, "/ws?token=secret"));
    ASSERT_FALSE(ws.ok());
    for (const std::string& err : {r.err.text(), ws.err.text()}) {
      EXPECT_TRUE(contains(err, "tls: ")) << err;
      if (saysWhy) {
        EXPECT_TRUE(contains(err, std::string("certificate refused: ") + c.why)) << err;
      }
      EXPECT_FALSE(contains(err, "secret")) << err;
    }
  }
}

TEST_F(Tls, HttpsRedirectsStayOnHttps) {
  HttpCall c;
  c.timeout = 10s;
  c.url = servers_->https(TlsServers::Localhost, "/hop?n=9");
  auto ten = httpDo(c);
  ASSERT_TRUE(ten.ok()) << ten.err.text();
  EXPECT_EQ(ten.value.body, "GET ");
  c.url = servers_->https(TlsServers::Localhost, "/hop?n=10");
  auto eleven = httpDo(c);
  ASSERT_FALSE(eleven.ok());
  EXPECT_TRUE(contains(eleven.err.text(), "stopped after 10 redirects")) << eleven.err.text();
  c.url = servers_->https(TlsServers::Localhost, "/to?url=") + queryEscape("http://127.0.0.1:1/echo?token=secret");
  auto down = httpDo(c);
  ASSERT_FALSE(down.ok());
  EXPECT_TRUE(contains(down.err.text(), "https to http")) << down.err.text();
  EXPECT_FALSE(contains(down.err.text(), "secret")) << down.err.text();
}

TEST_F(Tls, WssEchoesTextAndBinaryOfEverySize) {
  auto ws = dial("/ws?i=1");
  ASSERT_TRUE(ws);
  const test::PatternBody pattern;
  for (size_t size : {size_t(1), size_t(64) << 10, size_t(4) << 20}) {
    SCOPED_TRACE(size);
    std::string binary = pattern.whole(size);
    std::string text(size, 'a');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
    // Each echo is read before the next send: the client reads nothing while it sends, and a server echoing
    // 4 MiB into a client that is itself sending 4 MiB would fill both ways' buffers.
    ASSERT_FALSE(ws->sendText(text, 10s));
    auto m1 = ws->read();
    ASSERT_FALSE(ws->sendBinary(binary, 10s));
    auto m2 = ws->read();
    ASSERT_TRUE(m1.ok() && m2.ok()) << m1.err.text() << m2.err.text();
    EXPECT_FALSE(m1.value.binary);
    EXPECT_TRUE(m1.value.data == text);
    EXPECT_TRUE(m2.value.binary);
    EXPECT_TRUE(m2.value.data == binary);
  }
}

TEST_F(Tls, WssMessageOverTheReadLimitEndsTheConnection) {
  auto ws = dial();
  ASSERT_TRUE(ws);
  ws->setReadLimit(64 << 10);
  ASSERT_FALSE(ws->sendBinary(std::string(64 << 10, 'x'), 10s));
  auto within = ws->read();
  ASSERT_TRUE(within.ok()) << within.err.text();
  EXPECT_EQ(within.value.data.size(), size_t(64) << 10);
  ASSERT_FALSE(ws->sendBinary(std::string((64 << 10) + 1, 'x'), 10s));
  // Over TLS, Beast reports the failed TLS close that follows the too-big message rather than the size.
  auto over = ws->read();
  ASSERT_FALSE(over.ok());
  EXPECT_TRUE(ws->sendText("after", 2s));
  EXPECT_FALSE(ws->read().ok());
}

TEST_F(Tls, WssSendsFromSeveralThreadsArriveWhole) {
  auto ws = dial();
  ASSERT_TRUE(ws);
  std::vector<std::thread> senders;
  std::atomic<int> failed = 0;
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i)
        if (ws->sendBinary(test::taggedMessage(t, i, 40000), 10s)) ++failed;
    });
  std::set<std::string> tags;
  auto reading = std::async(std::launch::async, [&] {
    for (int n = 0; n < 100; ++n) {
      auto m = ws->read();
      if (!m.ok()) return;
      EXPECT_EQ(m.value.data, test::taggedMessage(test::tagOf(m.value.data), 40000));
      tags.insert(test::tagOf(m.value.data));
    }
  });
  for (auto& s : senders) s.join();
  if (reading.wait_for(30s) != std::future_status::ready) ws->closeNow();
  reading.get();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(tags.size(), 100u);
}

// An outbox over a queue of shared messages.
class QueueOutbox final : public WebSocket::Outbox {
 public:
  BoundedQueue<WebSocket::SharedMessage> queue{1000};
  std::atomic<int> sentOk{0};
  std::optional<Item> next() override {
    auto m = queue.tryTake();
    if (!m) return std::nullopt;
    return Item{std::move(*m), 10000ms};
  }
  void sent(const Error& err) override {
    if (!err) ++sentOk;
  }
};

TEST_F(Tls, WssOutboxFollowsWaitingSendsAndWakesAnIdleWriter) {
  auto ws = dial();
  ASSERT_TRUE(ws);
  auto outbox = std::make_shared<QueueOutbox>();
  auto waker = ws->waker();
  outbox->queue.subscribe(waker);
  ASSERT_FALSE(ws->sendText("first"));
  ws->attach(outbox);
  for (int i = 0; i < 50; ++i) {
    if (i % 10 == 0) std::this_thread::sleep_for(5ms);  // lets the writer go idle between bursts
    outbox->queue.offer({std::make_shared<const std::string>(std::to_string(i)), i % 2 == 0});
  }
  auto reading = std::async(std::launch::async, [&] {
    std::vector<WebSocket::Message> got;
    while (got.size() < 51) {
      auto m = ws->read();
      if (!m.ok()) break;
      got.push_back(std::move(m.value));
    }
    return got;
  });
  if (reading.wait_for(20s) != std::future_status::ready) ws->closeNow();
  auto got = reading.get();
  outbox->queue.unsubscribe(waker);
  ASSERT_EQ(got.size(), 51u);
  EXPECT_EQ(got[0].data, "first");
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(got[i + 1].data, std::to_string(i));
    EXPECT_EQ(got[i + 1].binary, i % 2 == 0);
  }
  EXPECT_EQ(outbox->sentOk, 50);
}

TEST_F(Tls, WssCloseNowFailsAPendingReadAtOnce) {
  auto ws = dial();
  ASSERT_TRUE(ws);
  auto reading = std::async(std::launch::async, [&] { return ws->read(); });
  std::this_thread::sleep_for(50ms);
  ws->closeNow();
  ASSERT_EQ(reading.wait_for(5s), std::future_status::ready);
  auto got = reading.get();
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.err.text(), "websocket: connection closed");
  EXPECT_TRUE(ws->sendText("late"));
}

TEST_F(Tls, WssCloseEndsTheConnection) {
  auto ws = dial();
  ASSERT_TRUE(ws);
  ASSERT_FALSE(ws->sendText("before"));
  ws->close(1000, "bye");
  EXPECT_FALSE(ws->read().ok());  // the echo of "before" is dropped with the connection
  EXPECT_TRUE(ws->sendText("after"));
}

TEST_F(Tls, WssRefusedConnectionSaysSoWithoutTheQuery) {
  // Port 1 on the loopback: nothing listens there.
  auto ws = dialWebSocket("wss://127.0.0.1:1/ws?token=secret", {}, 5s);
  ASSERT_FALSE(ws.ok());
  EXPECT_TRUE(contains(ws.err.text(), "wss://127.0.0.1:1/ws")) << ws.err.text();
  EXPECT_FALSE(contains(ws.err.text(), "secret")) << ws.err.text();
}

}  // namespace
}  // namespace host::net
