/*
 * Exercises WebSocket connections over loopback with client and server in one process: the test
 * body dials, while the accepting end runs in an EchoServer or a handler given to TestServer.
 * Handlers run on other threads, so they hand results back through promises, which the test waits
 * on with a limit in most places so that a stall fails instead of hanging. Those promises and the
 * outbox are declared before the server whose handler captures them by reference, and so are
 * destroyed after it. An Error tests true on failure, so ASSERT_FALSE around a send means that it
 * succeeded.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/queue.h"
#include "byte_patterns.h"
#include "net/server_fixture.h"
#include "net/websocket.h"
#include "net/ws_test_support.h"
#include "under_wine.h"

namespace host::net {
namespace {

using namespace std::chrono_literals;

using test::EchoServer;
using test::readMessages;

TEST(WebSocket, TextAndBinaryMessagesRoundTrip) {
  EchoServer echo;
  auto ws = dialWebSocket(echo.server.wsUrl("/ws?i=1"));
  ASSERT_TRUE(ws.ok()) << ws.err.text();
  ASSERT_FALSE(ws.value->sendText("hello"));
  // The explicit length of 9 is needed because the first byte is zero: built from the bare
  // literal, the string would be empty.
  std::string binary("\x00\x01\xff video", 9);
  ASSERT_FALSE(ws.value->sendBinary(binary));
  auto m1 = ws.value->read();
  auto m2 = ws.value->read();
  ASSERT_TRUE(m1.ok() && m2.ok());
  EXPECT_EQ(m1.value.data, "echo:hello");
  EXPECT_FALSE(m1.value.binary);
  EXPECT_EQ(m2.value.data, binary);
  EXPECT_TRUE(m2.value.binary);
}

TEST(WebSocket, OriginAcceptance) {
  EchoServer echo;
  std::string self = "127.0.0.1:" + std::to_string(echo.server.port());
  // The rows cover a missing header, the server's own address, a host in other letter case, a
  // listed domain and a subdomain of it. The name that merely starts with the listed domain must
  // be refused, so a prefix or substring match would fail here, as must the literal "null"
  // browsers send for an opaque origin.
  struct Case {
    std::optional<std::string> origin;
    bool accepted;
  } cases[] = {
      {std::nullopt, true},
      {"http://" + self, true},
      {"http://LOCALHOST:5173", true},
      {"https://app.corvane.example", true},
      {"https://deep.sub.Corvane.Example", true},
      {"https://evil.example", false},
      {"https://corvane.example.evil.example", false},
      {"null", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin.value_or("(none)"));
    std::map<std::string, std::string> headers;
    // With nullopt no Origin header is added by the test, which is a different case from one with
    // an empty value.
    if (c.origin) headers["Origin"] = *c.origin;
    auto ws = dialWebSocket(echo.server.wsUrl("/ws"), headers);
    EXPECT_EQ(ws.ok(), c.accepted) << ws.err.text();
    if (!c.accepted) {
      // Refusal comes as an HTTP status during the handshake, so the dial itself fails and its
      // error text carries the 403.
      EXPECT_NE(ws.err.text().find("403"), std::string::npos) << ws.err.text();
    }
  }
}

TEST(WebSocket, MessageOverTheReadLimitEndsTheConnection) {
  EchoServer echo;
  auto ws = dialWebSocket(echo.server.wsUrl("/ws"));
  ASSERT_TRUE(ws.ok());
  ASSERT_FALSE(ws.value->sendText(std::string(1024 - 5, 'x')));  // "echo:" fits the server's limit
  EXPECT_TRUE(ws.value->read().ok());
  // One byte over EchoServer's default limit of 1024. The send's own result is ignored, since it
  // may succeed before the server has seen the size; the failed read below is the proof.
  ws.value->sendText(std::string(1025, 'y'));
  auto after = ws.value->read();
  EXPECT_FALSE(after.ok());
}

TEST(WebSocket, ConcurrentSendsArriveWholeAndComplete) {
  std::promise<std::set<std::string>> received;
  TestServer server([&](Response& w, Request& r) {
    auto ws = acceptWebSocket(w, r, AcceptOptions{wsOrigins(), 1 << 20});
    if (!ws.ok()) return;
    std::set<std::string> got;
    // A set keeps distinct messages only, so a duplicate cannot stand in for a lost one: the loop
    // needs all 4 * 50 = 200 different messages, or a failed read, to end.
    while (got.size() < 4 * 50) {
      auto m = ws.value->read();
      if (!m.ok()) break;
      got.insert(m.value.data);
    }
    received.set_value(got);
    ws.value->closeNow();
  });
  auto ws = dialWebSocket(server.wsUrl("/ws"));
  ASSERT_TRUE(ws.ok());
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) ws.value->sendBinary(test::taggedMessage(t, i, 20000));
    });
  for (auto& s : senders) s.join();
  auto fut = received.get_future();
  ASSERT_EQ(fut.wait_for(10s), std::future_status::ready);
  auto got = fut.get();
  ASSERT_EQ(got.size(), 200u);
  // The expected message is rebuilt from the tag found in the received one, so bytes mixed in from
  // another thread's send would show as a mismatch.
  for (const auto& m : got) EXPECT_EQ(m, test::taggedMessage(test::tagOf(m), 20000));
}

TEST(WebSocket, SendTimeLimitEndsAConnectionThatStoppedReading) {
  if (test::runningUnderWine()) GTEST_SKIP() << "sends never block on wine's loopback";
  std::promise<Error> outcome;
  TestServer server([&](Response& w, Request& r) {
    auto ws = acceptWebSocket(w, r, AcceptOptions{wsOrigins(), 65536});
    if (!ws.ok()) return;
    std::string chunk(1 << 20, 'v');
    Error err;
    // Up to 200 chunks of 1 MiB are far more than the socket buffers take while the client reads
    // nothing, so some send has to wait past its 300ms. The loop stops at the first error and
    // keeps it.
    for (int i = 0; i < 200 && !err; ++i) err = ws.value->sendBinary(chunk, 300ms);
    outcome.set_value(err);
  });
  auto ws = dialWebSocket(server.wsUrl("/ws"));  // never reads
  ASSERT_TRUE(ws.ok());
  auto fut = outcome.get_future();
  ASSERT_EQ(fut.wait_for(20s), std::future_status::ready);
  Error err = fut.get();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "websocket: send timed out");
}

TEST(WebSocket, CloseNowFailsAPendingReadAtOnce) {
  EchoServer echo;
  auto ws = dialWebSocket(echo.server.wsUrl("/ws"));
  ASSERT_TRUE(ws.ok());
  auto reading = std::async(std::launch::async, [&] { return ws.value->read(); });
  // Gives the other thread time to get into read(), so that the close meets a read already
  // waiting.
  std::this_thread::sleep_for(20ms);
  ws.value->closeNow();
  ASSERT_EQ(reading.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(reading.get().ok());
  EXPECT_TRUE(ws.value->sendText("late"));  // sending after the close fails too
}

// An outbox over a queue of shared messages, counting what the connection reports as sent.
class QueueOutbox final : public WebSocket::Outbox {
 public:
  // The bound is far above the 294 messages the test offers, so the queue never fills up.
  BoundedQueue<WebSocket::SharedMessage> queue{100000};
  std::atomic<int> sentOk{0}, sentFailed{0};

  // An empty queue gives nullopt, which lets the chain go idle until the waker subscribed to the
  // queue rouses it.
  std::optional<Item> next() override {
    auto m = queue.tryTake();
    if (!m) return std::nullopt;
    return Item{std::move(*m), std::nullopt};
  }
  // The conditional picks one of the two counters by reference, and the increment is atomic
  // because the test thread reads them too.
  void sent(const Error& err) override { (err ? sentFailed : sentOk)++; }
};

TEST(WebSocket, OutboxMessagesFollowWaitingSendsInOrderAndWakeAnIdleChain) {
  auto outbox = std::make_shared<QueueOutbox>();
  std::promise<void> finished;
  TestServer server([&](Response& w, Request& r) {
    auto ws = acceptWebSocket(w, r, AcceptOptions{wsOrigins(), 65536});
    if (!ws.ok()) return;
    ws.value->sendText("greeting");
    auto waker = ws.value->waker();
    outbox->queue.subscribe(waker);
    ws.value->attach(outbox);
    // Messages come one by one and in bursts, so the chain both goes idle and finds more waiting.
    auto shared = std::make_shared<const std::string>(std::string(20000, 's'));
    for (int i = 0; i < 300; ++i) {
      if (i % 3 == 0) std::this_thread::sleep_for(1ms);
      // True for i = 25, 75, 125, 175, 225 and 275, so six numbers never enter the queue and 294
      // do. With the greeting the client gets 1 + 6 + 294 = 301 messages.
      if (i % 50 == 25) {
        ws.value->sendText("between");  // a waiting send goes before what the outbox holds
        continue;
      }
      outbox->queue.offer(i % 10 == 0 ? WebSocket::SharedMessage{shared, true}
                                      : WebSocket::SharedMessage{std::make_shared<const std::string>(std::to_string(i)),
                                                                 false});
    }
    ws.value->read();  // until the client leaves
    // The queue outlives this handler's connection, so the waker is taken off it before the
    // handler returns.
    outbox->queue.unsubscribe(waker);
    finished.set_value();
  });
  auto ws = dialWebSocket(server.wsUrl("/ws"));
  ASSERT_TRUE(ws.ok());
  auto got = readMessages(*ws.value, 301);
  ASSERT_EQ(got.size(), 301u);
  EXPECT_EQ(got[0].data, "greeting");
  // Tracks the next number due from the outbox; after 24 it steps from 25 to 26, as 25 was sent as
  // "between". Those are only counted, since their place among the outbox messages depends on
  // timing.
  int expected = 0, betweens = 0;
  for (size_t k = 1; k < got.size(); ++k) {
    if (got[k].data == "between") {
      ++betweens;
      continue;
    }
    while (expected % 50 == 25) ++expected;
    SCOPED_TRACE(expected);
    if (expected % 10 == 0) {
      EXPECT_TRUE(got[k].binary);
      EXPECT_EQ(got[k].data, std::string(20000, 's'));
    } else {
      EXPECT_EQ(got[k].data, std::to_string(expected));
    }
    ++expected;
  }
  EXPECT_EQ(betweens, 6);
  ws.value->closeNow();
  finished.get_future().wait();
  // The greeting and the six "between" messages went through sendText, so the outbox hears only of
  // its own 294.
  EXPECT_EQ(outbox->sentOk, 294);
  EXPECT_EQ(outbox->sentFailed, 0);
}

// A tunnel as the relay's: each message read on one connection is sent on the other with the same buffer.
// The thread a connection's early taker ran on for the echo of one message.
std::thread::id ioThreadOf(WebSocket& ws) {
  // Held by shared pointers because the callback stays on the connection after this function
  // returns, and std::function needs a copyable callable, which a promise is not.
  auto seen = std::make_shared<std::promise<std::thread::id>>();
  auto once = std::make_shared<std::once_flag>();
  ws.takeEarly([seen, once](const WebSocket::Message&) {
    // Later messages reach the taker too, and a second set_value would throw.
    std::call_once(*once, [&] { seen->set_value(std::this_thread::get_id()); });
    // Returning false leaves the message to the ordinary read, which readMessages below relies on.
    return false;
  });
  auto id = seen->get_future();
  EXPECT_FALSE(ws.sendText("which thread"));
  EXPECT_EQ(readMessages(ws, 1).size(), 1u);
  return id.wait_for(5s) == std::future_status::ready ? id.get() : std::thread::id();
}

TEST(WebSocket, DialledBesideAnotherSharesItsThreadAndOutlivesIt) {
  EchoServer echo;
  auto first = dialWebSocket(echo.server.wsUrl("/ws"));
  ASSERT_TRUE(first.ok()) << first.err.text();
  auto beside = dialWebSocketBeside(*first.value, echo.server.wsUrl("/ws"));
  ASSERT_TRUE(beside.ok()) << beside.err.text();
  auto apart = dialWebSocket(echo.server.wsUrl("/ws"));
  ASSERT_TRUE(apart.ok()) << apart.err.text();
  std::thread::id shared = ioThreadOf(*first.value);
  // ioThreadOf gives a default id when it learns nothing, and two of those would compare equal in
  // the next check.
  EXPECT_NE(shared, std::thread::id());
  EXPECT_EQ(ioThreadOf(*beside.value), shared);
  EXPECT_NE(ioThreadOf(*apart.value), shared);

  // The thread stays while either connection does; a failed dial beside it leaves it running.
  first.value.reset();
  EXPECT_FALSE(dialWebSocketBeside(*beside.value, "ws://127.0.0.1:1/ws", {}, 2s).ok());
  ASSERT_FALSE(beside.value->sendText("after"));
  auto got = readMessages(*beside.value, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, "echo:after");
}

TEST(WebSocket, PumpPassesMessagesBetweenConnectionsBothWaysUntilOneSideEnds) {
  EchoServer upstream;
  std::promise<Error> endedDown;
  TestServer tunnel([&](Response& w, Request& r) {
    auto phone = acceptWebSocket(w, r, AcceptOptions{wsOrigins(), 65536});
    if (!phone.ok()) return;
    auto host = dialWebSocket(upstream.server.wsUrl("/ws"));
    if (!host.ok()) return;
    // Each direction needs its own pump, and each closes the connection it was sending to when it
    // ends. So when the client leaves, this pump ends and closes host, which ends the pump on the
    // handler's thread. The join comes before both connections go out of scope, as this thread
    // uses them by reference.
    std::thread up([&] {
      pumpMessages(*phone.value, *host.value);
      host.value->closeNow();
    });
    endedDown.set_value(pumpMessages(*host.value, *phone.value, 5s));
    phone.value->closeNow();
    up.join();
  });
  auto ws = dialWebSocket(tunnel.wsUrl("/ws"));
  ASSERT_TRUE(ws.ok());
  std::string binary("\x00\x82\xff tunnel", 10);
  for (int i = 0; i < 20; ++i) {
    ASSERT_FALSE(ws.value->sendText("t" + std::to_string(i)));
    ASSERT_FALSE(ws.value->sendBinary(binary + std::to_string(i)));
  }
  auto got = readMessages(*ws.value, 40);
  ASSERT_EQ(got.size(), 40u);
  for (int i = 0; i < 20; ++i) {
    // Sends alternate text and binary, so pair i lands at 2i and 2i + 1: for i = 3, got[6] is
    // "echo:t3" and got[7] the binary message ending in 3.
    EXPECT_EQ(got[2 * i].data, "echo:t" + std::to_string(i));
    EXPECT_FALSE(got[2 * i].binary);
    EXPECT_EQ(got[2 * i + 1].data, binary + std::to_string(i));
    EXPECT_TRUE(got[2 * i + 1].binary);
  }
  ws.value->closeNow();
  auto ended = endedDown.get_future();
  ASSERT_EQ(ended.wait_for(10s), std::future_status::ready) << "the pump ends when a side goes";
  // A pump reports an error even when a side simply left.
  EXPECT_TRUE(ended.get());
}

}  // namespace
}  // namespace host::net
