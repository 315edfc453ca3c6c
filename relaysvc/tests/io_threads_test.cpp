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

}  // namespace
}  // namespace relay::test
