#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "base/signal.h"
#include "byte_patterns.h"
#include "net/server_fixture.h"
#include "net/websocket.h"
#include "net/ws_test_support.h"
#include "under_wine.h"

namespace host::net {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Passes every call on to a connection and hides what kind it is, so pumpMessages takes its loop of reads and
// waiting sends, as over the Windows HTTP client's connections.
class OpaqueWebSocket final : public WebSocket {
 public:
  explicit OpaqueWebSocket(WebSocketPtr inner) : inner_(std::move(inner)) {}
  Result<Message> read() override { return inner_->read(); }
  Result<SharedMessage> readShared() override { return inner_->readShared(); }
  void setReadLimit(size_t bytes) override { inner_->setReadLimit(bytes); }
  void takeEarly(std::function<bool(const Message&)> fn) override { inner_->takeEarly(std::move(fn)); }
  Error send(SharedMessage message, std::optional<std::chrono::milliseconds> limit) override {
    return inner_->send(std::move(message), limit);
  }
  void attach(std::shared_ptr<Outbox> outbox) override { inner_->attach(std::move(outbox)); }
  std::shared_ptr<Waker> waker() override { return inner_->waker(); }
  void close(int status, std::string_view reason) override { inner_->close(status, reason); }
  void closeNow() override { inner_->closeNow(); }

 private:
  WebSocketPtr inner_;
};

// How the tunnel's two connections pass messages: forwarding between two I/O threads, forwarding on the one
// thread both share (the upstream dialled beside the phone), or the loop of reads and waiting sends.
enum class Road { forwarding, oneThread, loop };
constexpr Road kRoads[] = {Road::forwarding, Road::oneThread, Road::loop};
const char* roadName(Road r) {
  switch (r) {
    case Road::forwarding: return "forwarding between I/O threads";
    case Road::oneThread: return "forwarding on one I/O thread";
    default: return "loop";
  }
}

struct TunnelSettings {
  Road road = Road::forwarding;
  size_t phoneReadLimit = 1 << 22;
  std::optional<std::chrono::milliseconds> upLimit;  // each send towards upstream
  bool readsGreeting = false;  // reads the phone's first message itself before the pumps start
};

// A relay's WebSocket tunnel: the phone that dials it gets a connection to upstream and two pumps between
// them; whichever ends first closes both sockets, which ends the other, as the relay's callers do.
class PumpTunnel {
  std::promise<Error> upDone_, downDone_;  // first: the futures below come from them
  std::promise<std::string> greeting_;

 public:
  PumpTunnel(std::string upstreamUrl, TunnelSettings s)
      : upstream_(std::move(upstreamUrl)), s_(s), server_([this](Response& w, Request& r) { serve(w, r); }) {}

  std::string url() const { return server_.wsUrl("/ws"); }

  // What each pump gave, phone → upstream and upstream → phone; both sockets are closed by then.
  std::future<Error> up = upDone_.get_future();
  std::future<Error> down = downDone_.get_future();
  std::future<std::string> greeting = greeting_.get_future();

 private:
  WebSocketPtr road(WebSocketPtr ws) const {
    if (s_.road == Road::loop) return std::make_unique<OpaqueWebSocket>(std::move(ws));
    return ws;
  }

  void serve(Response& w, Request& r) {
    auto accepted = acceptWebSocket(w, r, AcceptOptions{wsOrigins(), s_.phoneReadLimit});
    if (!accepted.ok()) return;
    auto dialed = s_.road == Road::oneThread ? dialWebSocketBeside(*accepted.value, upstream_)
                                             : dialWebSocket(upstream_);
    if (!dialed.ok()) return;
    WebSocketPtr phone = road(std::move(accepted.value)), host = road(std::move(dialed.value));
    if (s_.readsGreeting) greeting_.set_value(phone->read().value.data);
    auto endBoth = [&] {
      phone->closeNow();
      host->closeNow();
    };
    std::thread upPump([&] {
      Error err = pumpMessages(*phone, *host, s_.upLimit);
      endBoth();
      upDone_.set_value(err);
    });
    Error err = pumpMessages(*host, *phone);
    endBoth();
    downDone_.set_value(err);
    upPump.join();
  }

  std::string upstream_;
  TunnelSettings s_;
  TestServer server_;  // last: its handlers use the members above
};

// An upstream that runs a test's script on its one connection; released when the test ends, so a script
// that waits for release cannot outlive it.
struct Upstream {
  std::function<void(WebSocket&)> run;
  Signal release;
  TestServer server{[this](Response& w, Request& r) {
    auto ws = acceptWebSocket(w, r, AcceptOptions{wsOrigins(), 1 << 22});
    if (!ws.ok()) return;
    run(*ws.value);
    ws.value->closeNow();
  }};
  ~Upstream() { release.set(); }
};

template <class T>
bool within(std::future<T>& f, std::chrono::milliseconds limit) {
  return f.wait_for(limit) == std::future_status::ready;
}

// Binary messages carry every byte value; text ones stay valid UTF-8.
std::string payload(int i, size_t size, bool binary) {
  std::string m = test::taggedMessage(binary ? 2 : 1, i, 16);
  if (binary) m += test::everyByte(size / 256 + 1);
  else m = test::taggedMessage(1, i, size);
  return m.substr(0, size);
}

TEST(WsPump, KeepsOrderAndKindOfMixedMessagesBothWays) {
  // Around the frame header's length encodings, and beyond the read buffer's first size.
  const size_t sizes[] = {0, 1, 125, 126, 65535, 65536, 70000, 1 << 20};
  constexpr int kCount = 160;
  for (Road road : kRoads) {
    SCOPED_TRACE(roadName(road));
    test::EchoServer echo{1 << 22};
    PumpTunnel tunnel(echo.server.wsUrl("/ws"), {road, 1 << 22, std::nullopt, true});
    auto phone = dialWebSocket(tunnel.url());
    ASSERT_TRUE(phone.ok()) << phone.err.text();
    // Sent without waiting for the echoes, so the tunnel has read ahead when its pumps start.
    std::thread sender([&] {
      phone.value->sendText("open");
      for (int i = 0; i < kCount; ++i) {
        bool binary = (i / 8) % 2 == 1;
        std::string m = payload(i, sizes[i % 8], binary);
        if (binary ? phone.value->sendBinary(m) : phone.value->sendText(m)) return;
      }
    });
    auto got = test::readMessages(*phone.value, kCount, 30s);
    sender.join();
    ASSERT_TRUE(within(tunnel.greeting, 1s));
    EXPECT_EQ(tunnel.greeting.get(), "open");
    ASSERT_EQ(got.size(), size_t(kCount));
    for (int i = 0; i < kCount; ++i) {
      bool binary = (i / 8) % 2 == 1;
      std::string sent = payload(i, sizes[i % 8], binary);
      EXPECT_EQ(got[i].binary, binary) << i;
      EXPECT_TRUE(got[i].data == (binary ? sent : "echo:" + sent)) << i << ": " << got[i].data.size() << " bytes";
    }
    phone.value->closeNow();
    ASSERT_TRUE(within(tunnel.up, 10s) && within(tunnel.down, 10s));
  }
}

TEST(WsPump, StopsReadingWhileTheOtherSideTakesNothing) {
  if (test::runningUnderWine()) GTEST_SKIP() << "sends never block on wine's loopback";
  // Far more than the four loopback socket buffers on the way hold.
  constexpr int kCount = 48;
  constexpr size_t kSize = 1 << 20;
  for (Road road : kRoads) {
    SCOPED_TRACE(roadName(road));
    std::promise<std::vector<WebSocket::Message>> received;
    Upstream upstream{[&](WebSocket& ws) {
      upstream.release.waitFor(30s);
      received.set_value(test::readMessages(ws, kCount, 30s));
    }};
    PumpTunnel tunnel(upstream.server.wsUrl("/ws"), {road});
    auto phone = dialWebSocket(tunnel.url());
    ASSERT_TRUE(phone.ok()) << phone.err.text();
    std::atomic<int> sent{0};
    std::thread sender([&] {
      for (int i = 0; i < kCount; ++i) {
        if (phone.value->sendBinary(test::taggedMessage(0, i, kSize))) return;
        ++sent;
      }
    });
    // Until the phone's sends stop going out.
    int last = -1;
    auto still = Clock::now(), deadline = still + 20s;
    while (Clock::now() - still < 500ms && Clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
      if (sent != last) {
        last = sent;
        still = Clock::now();
      }
    }
    EXPECT_LT(sent, kCount) << "the tunnel read on while upstream took nothing";
    upstream.release.set();
    auto arrived = received.get_future();
    ASSERT_TRUE(within(arrived, 30s));
    sender.join();
    auto got = arrived.get();
    ASSERT_EQ(got.size(), size_t(kCount));
    for (int i = 0; i < kCount; ++i) EXPECT_TRUE(got[i].data == test::taggedMessage(0, i, kSize)) << i;
    phone.value->closeNow();
  }
}

TEST(WsPump, EitherSideEndingEndsBothPumpsAndTheCallerClosesTheOther) {
  struct Case {
    const char* what;
    std::function<void(WebSocket& phone, WebSocket& upstream)> end;
  } cases[] = {
      {"phone leaves", [](WebSocket& phone, WebSocket&) { phone.closeNow(); }},
      {"phone closes with a handshake", [](WebSocket& phone, WebSocket&) { phone.close(1000, "bye"); }},
      {"upstream leaves", [](WebSocket&, WebSocket& upstream) { upstream.closeNow(); }},
      {"upstream closes with a handshake", [](WebSocket&, WebSocket& upstream) { upstream.close(1000, "bye"); }},
      {"phone sends over the tunnel's read limit",
       [](WebSocket& phone, WebSocket&) { phone.sendBinary(std::string(70000, 'x')); }},
  };
  for (Road road : kRoads) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(roadName(road)) + ": " + c.what);
      std::promise<WebSocket*> connected;
      std::promise<void> upstreamEnded;
      // Echoes until its connection ends, then keeps it until the case is over: the case may still be closing
      // it from this thread.
      Upstream upstream{[&](WebSocket& ws) {
        connected.set_value(&ws);
        while (true) {
          auto m = ws.readShared();
          if (!m.ok() || ws.send(std::move(m.value))) break;
        }
        upstreamEnded.set_value();
        upstream.release.waitFor(30s);
      }};
      PumpTunnel tunnel(upstream.server.wsUrl("/ws"), {road, 65536});
      auto phone = dialWebSocket(tunnel.url());
      ASSERT_TRUE(phone.ok()) << phone.err.text();
      ASSERT_FALSE(phone.value->sendText("ping"));
      auto echoed = test::readMessages(*phone.value, 1);
      ASSERT_EQ(echoed.size(), 1u);
      ASSERT_EQ(echoed[0].data, "ping");
      auto up = connected.get_future();
      ASSERT_TRUE(within(up, 1s));

      auto reading = std::async(std::launch::async, [&] { return phone.value->read(); });
      c.end(*phone.value, *up.get());
      ASSERT_TRUE(within(tunnel.up, 10s));
      ASSERT_TRUE(within(tunnel.down, 10s));
      EXPECT_TRUE(tunnel.up.get());
      EXPECT_TRUE(tunnel.down.get());
      ASSERT_TRUE(within(reading, 5s)) << "the phone's connection stays open";
      EXPECT_FALSE(reading.get().ok());
      auto ended = upstreamEnded.get_future();
      EXPECT_TRUE(within(ended, 5s)) << "upstream's connection stays open";
    }
  }
}

TEST(WsPump, SendTimeLimitEndsBothPumps) {
  if (test::runningUnderWine()) GTEST_SKIP() << "sends never block on wine's loopback";
  for (Road road : kRoads) {
    SCOPED_TRACE(roadName(road));
    Upstream upstream{[&](WebSocket&) { upstream.release.waitFor(30s); }};  // takes nothing
    PumpTunnel tunnel(upstream.server.wsUrl("/ws"), {road, 1 << 22, 300ms});
    auto phone = dialWebSocket(tunnel.url());
    ASSERT_TRUE(phone.ok()) << phone.err.text();
    std::thread sender([&] {
      std::string chunk(1 << 20, 'v');
      for (int i = 0; i < 200; ++i)
        if (phone.value->sendBinary(chunk)) return;
    });
    ASSERT_TRUE(within(tunnel.up, 20s));
    Error err = tunnel.up.get();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text(), "websocket: send timed out");
    EXPECT_TRUE(within(tunnel.down, 5s));
    sender.join();  // its sends fail once the tunnel closed the phone's connection
    EXPECT_FALSE(phone.value->read().ok());
  }
}

}  // namespace
}  // namespace host::net
