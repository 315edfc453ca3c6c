// The relay runs its sockets on several I/O threads: every test here does too (set before any server starts),
// so the phone road's tests pass between threads as the program's do.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "net/http.h"
#include "net/server_fixture.h"
#include "net/websocket.h"

namespace relay::test {
namespace {

const bool kSeveralIoThreads = (host::net::setServerIoThreads(4), true);

// Accepts "/a" and then "/b"; "/b" beside the last "/a" when `beside`. Each side notes the thread its early
// taker ran on for the first message.
struct PairServer {
  bool beside;
  std::mutex mu;
  std::shared_ptr<host::net::WebSocket> lastA;
  std::promise<std::thread::id> aThread, bThread;
  host::net::TestServer server{[this](host::net::Response& w, host::net::Request& r) { serve(w, r); }};
  // The server waits for its connections to end: the one kept here must go first, not after the wait.
  ~PairServer() {
    std::lock_guard lock(mu);
    lastA.reset();
  }

  void serve(host::net::Response& w, host::net::Request& r) {
    host::net::AcceptOptions opts;
    opts.originPatterns = {"*"};
    const bool isA = r.path() == "/a";
    if (!isA && beside) {
      std::lock_guard lock(mu);
      opts.beside = lastA.get();
    }
    auto ws = host::net::acceptWebSocket(w, r, opts);
    if (!ws.ok()) return;
    std::shared_ptr<host::net::WebSocket> conn(std::move(ws.value));
    auto* noted = isA ? &aThread : &bThread;
    auto once = std::make_shared<std::once_flag>();
    conn->takeEarly([noted, once](const host::net::WebSocket::Message&) {
      std::call_once(*once, [noted] { noted->set_value(std::this_thread::get_id()); });
      return true;
    });
    if (isA) {
      std::lock_guard lock(mu);
      lastA = conn;
    }
    conn->read();  // until the client leaves
  }
};

// Whether /a and /b ran on one thread, for each of several pairs.
std::vector<bool> sameThread(bool beside) {
  std::vector<bool> out;
  for (int i = 0; i < 4; ++i) {
    PairServer s{beside};
    auto a = host::net::dialWebSocket(s.server.wsUrl("/a"));
    EXPECT_TRUE(a.ok());
    if (!a.ok()) return out;
    a.value->sendText("x");
    auto aId = s.aThread.get_future().get();
    auto b = host::net::dialWebSocket(s.server.wsUrl("/b"));
    EXPECT_TRUE(b.ok());
    if (!b.ok()) return out;
    b.value->sendText("y");
    out.push_back(s.bThread.get_future().get() == aId);
    a.value->closeNow();
    b.value->closeNow();
  }
  return out;
}

TEST(IoThreads, AConnectionAcceptedBesideAnotherRunsOnItsThread) {
  ASSERT_TRUE(kSeveralIoThreads);
  EXPECT_EQ(sameThread(true), std::vector<bool>(4, true));
  // Without it, accepted connections take the threads in turn: the test above could tell.
  auto apart = sameThread(false);
  EXPECT_NE(std::count(apart.begin(), apart.end(), false), 0) << "all four pairs met on one thread by chance";
}

// The thread a connection's early taker runs on for the first message that arrives.
std::future<std::thread::id> firstMessageThread(host::net::WebSocket& ws) {
  auto seen = std::make_shared<std::promise<std::thread::id>>();
  auto once = std::make_shared<std::once_flag>();
  ws.takeEarly([seen, once](const host::net::WebSocket::Message&) {
    std::call_once(*once, [&] { seen->set_value(std::this_thread::get_id()); });
    return false;
  });
  return seen->get_future();
}

// A node forwarding a host's tunnel dials the other node beside the host's accepted socket: the two must
// share that socket's server thread, not meet on the first one.
TEST(IoThreads, AConnectionDialledBesideAnAcceptedOneRunsOnItsThread) {
  ASSERT_TRUE(kSeveralIoThreads);
  host::net::TestServer echo([](host::net::Response& w, host::net::Request& r) {
    auto ws = host::net::acceptWebSocket(w, r, host::net::AcceptOptions{{"*"}, 65536});
    if (!ws.ok()) return;
    for (auto m = ws.value->read(); m.ok(); m = ws.value->read())
      if (ws.value->sendText(m.value.data)) break;
  });
  std::vector<bool> same;
  std::mutex mu;
  host::net::TestServer front([&](host::net::Response& w, host::net::Request& r) {
    auto accepted = host::net::acceptWebSocket(w, r, host::net::AcceptOptions{{"*"}, 65536});
    if (!accepted.ok()) return;
    auto dialled = host::net::dialWebSocketBeside(*accepted.value, echo.wsUrl("/"));
    if (!dialled.ok()) return;
    auto acceptedThread = firstMessageThread(*accepted.value);
    auto dialledThread = firstMessageThread(*dialled.value);
    accepted.value->read();  // the client's "x" reaches the taker, then read waits for the next
    dialled.value->sendText("y");
    dialled.value->read();
    const bool met = acceptedThread.get() == dialledThread.get();
    std::lock_guard lock(mu);
    same.push_back(met);
  });
  for (int i = 0; i < 4; ++i) {
    auto c = host::net::dialWebSocket(front.wsUrl("/"));
    ASSERT_TRUE(c.ok());
    c.value->sendText("x");
    for (int k = 0; k < 500; ++k) {
      {
        std::lock_guard lock(mu);
        if (same.size() == size_t(i + 1)) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    c.value->closeNow();
  }
  std::lock_guard lock(mu);
  EXPECT_EQ(same, std::vector<bool>(4, true));
}

}  // namespace
}  // namespace relay::test
