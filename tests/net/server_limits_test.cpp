#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "net/http_client.h"
#include "net/server_fixture.h"
#include "net/websocket.h"
#include "support/scoped_server_waits.h"
#include "support/stalled_client.h"

namespace host::net {
namespace {

using namespace std::chrono_literals;

// The ways clients can ask more of the server than it gives: each is refused or ended, and the server
// answers its next client.
TEST(ServerLimits, ConnectionsOverTheCapCodingsItCannotReadAndBodiesThatStop) {
  ServerWaits waits;
  waits.body = 300ms;
  waits.header = 5s;
  test::ScopedServerWaits shortened(waits);
  std::atomic<int> handled{0};
  std::mutex mu;
  std::string bodyError;
  TestServer server(
      [&](Response& w, Request& r) {
        ++handled;
        std::string body;
        char buf[256];
        while (true) {
          auto n = r.readBody(buf, sizeof buf);
          if (!n.ok()) {
            std::lock_guard lock(mu);
            bodyError = n.err.text();
            return;
          }
          if (n.value == 0) break;
          body.append(buf, n.value);
        }
        replyJson(w, "got " + body);
      },
      ServerLimits{.connections = 3});

  // Two clients hold connections, one of them kept alive after a request; the third is the last allowed.
  test::StalledClient silent(server.port());
  test::StalledClient kept(server.port());
  kept.send("GET /a HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(kept.waitClosed(1s).received.find("got "), std::string::npos);
  test::StalledClient third(server.port());

  // At the cap, the connection waiting longest for its next request gives its place to the fourth.
  test::StalledClient fourth(server.port());
  auto evicted = kept.waitClosed(2s);
  EXPECT_TRUE(evicted.closed) << "the idle kept-alive connection was closed for the newcomer";
  EXPECT_EQ(evicted.received, "");
  fourth.send("GET /b HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(fourth.waitClosed(1s).received.find("got "), std::string::npos) << "the fourth is served";
  // Now the fourth waits idle, the others owe their headers; one more evicts the fourth, the next is refused.
  test::StalledClient fifth(server.port());
  EXPECT_TRUE(fourth.waitClosed(2s).closed);
  test::StalledClient sixth(server.port());
  auto refused = sixth.waitClosed(2s);
  EXPECT_TRUE(refused.closed);
  EXPECT_EQ(refused.received.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << refused.received;
  EXPECT_LT(refused.after, 1s);
  // Those that owe headers leave: new clients are served again.
  third.socket().close();
  silent.socket().close();
  fifth.socket().close();
  std::this_thread::sleep_for(100ms);
  struct Case {
    const char* name;
    std::string request;
    std::string answer;   // what the reply starts with; empty: none
    bool handlerRuns;
  };
  auto reply = httpDo({"GET", server.url("/after"), {}, "", 5s});
  ASSERT_TRUE(reply.ok()) << reply.err.text();
  EXPECT_EQ(reply.value.status, 200);

  const Case cases[] = {
      {"gzip under chunks", "POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n",
       "HTTP/1.1 501 Not Implemented", false},
      {"an unknown coding alone", "POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: br\r\n\r\nabc",
       "HTTP/1.1 501 Not Implemented", false},
      {"a body shorter than its length", "POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc", "", true},
      {"chunks that stop", "POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", "", true},
      {"plain chunks", "POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       "HTTP/1.1 200 OK", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int before = handled.load();
    {
      std::lock_guard lock(mu);
      bodyError.clear();
    }
    test::StalledClient client(server.port());
    client.send(c.request);
    auto out = client.waitClosed(c.answer.rfind("HTTP/1.1 200", 0) == 0 ? 1s : 5s);
    EXPECT_EQ(out.received.substr(0, c.answer.size()), c.answer) << out.received;
    EXPECT_EQ(handled.load() - before, c.handlerRuns ? 1 : 0);
    if (c.answer.empty()) {
      EXPECT_TRUE(out.closed) << "the stalled body holds the connection";
      EXPECT_GE(out.after, waits.body);
      auto error = [&] {
        std::lock_guard lock(mu);
        return bodyError;
      };
      for (int i = 0; i < 200 && error().empty(); ++i) std::this_thread::sleep_for(10ms);  // the handler's thread
      EXPECT_EQ(error(), "http: request body stalled");
    }
  }

}

// A WebSocket whose handler returned at once, its messages passed on elsewhere (as the relay's roads do on the
// I/O threads), still holds its place under the cap until it ends.
TEST(ServerLimits, AWebSocketCountsUntilItEndsNotOnlyWhileItsHandlerRuns) {
  std::mutex mu;
  WebSocketPtr held;
  std::atomic<bool> returned{false};
  TestServer server(
      [&](Response& w, Request& r) {
        if (r.path() == "/ws") {
          auto ws = acceptWebSocket(w, r, AcceptOptions{wsOrigins(), 1 << 20});
          if (ws.ok()) {
            std::lock_guard lock(mu);
            held = std::move(ws.value);
          }
          returned = true;
          return;
        }
        replyJson(w, "plain");
      },
      ServerLimits{.connections = 1});
  auto ws = dialWebSocket(server.wsUrl("/ws"));
  ASSERT_TRUE(ws.ok()) << ws.err.text();
  for (int i = 0; i < 500 && !returned; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(returned);
  std::this_thread::sleep_for(100ms);  // past the handler's end on its thread
  {
    test::StalledClient extra(server.port());
    auto refused = extra.waitClosed(2s);
    EXPECT_TRUE(refused.closed);
    EXPECT_EQ(refused.received.rfind("HTTP/1.1 503", 0), 0u) << "the open WebSocket is counted: " << refused.received;
  }
  {
    std::lock_guard lock(mu);
    held->closeNow();
    held.reset();
  }
  ws.value->closeNow();
  int status = 0;
  for (int i = 0; i < 50 && status != 200; ++i) {
    auto reply = httpDo({"GET", server.url("/after"), {}, "", 5s});
    status = reply.ok() ? reply.value.status : 0;
    if (status != 200) std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(status, 200) << "once the WebSocket ended, its place is free";
}

// Sends one request on a connection of its own and reads its whole reply, leaving the connection open.
struct KeptClient {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::socket socket{ioc};
  bool ask(int port, const std::string& request, const std::string& expect) {
    boost::system::error_code ec;
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
    if (!ec) boost::asio::write(socket, boost::asio::buffer(request), ec);
    std::string got;
    while (!ec && got.find(expect) == std::string::npos) {
      char buf[1024];
      size_t n = socket.read_some(boost::asio::buffer(buf), ec);
      got.append(buf, n);
    }
    return !ec;
  }
};

// The process's threads; nothing where the system lists none under /proc (Windows).
std::optional<size_t> processThreads() {
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc/self/task", ec);
  if (ec) return std::nullopt;
  size_t n = 0;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) ++n;
  return n;
}

// Requests share a bounded set of threads; connections between requests hold none.
TEST(ServerLimits, RequestsWaitForAPoolThreadAndIdleConnectionsHoldNone) {
  constexpr int kThreads = 4, kRequests = 12;
  std::mutex mu;
  std::condition_variable cv;
  int running = 0, most = 0;
  bool released = false;
  TestServer server(
      [&](Response& w, Request& r) {
        if (r.path() == "/hold") {
          std::unique_lock lock(mu);
          most = std::max(most, ++running);
          cv.notify_all();
          cv.wait_for(lock, 10s, [&] { return released; });
          --running;
        }
        replyJson(w, "done");
      },
      ServerLimits{.requestThreads = kThreads});
  std::vector<std::future<int>> calls;
  for (int i = 0; i < kRequests; ++i)
    calls.push_back(std::async(std::launch::async, [&] {
      auto r = httpDo({"GET", server.url("/hold"), {}, "", 20s});
      return r.ok() ? r.value.status : 0;
    }));
  {
    std::unique_lock lock(mu);
    EXPECT_TRUE(cv.wait_for(lock, 5s, [&] { return running == kThreads; }));
  }
  std::this_thread::sleep_for(200ms);
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(running, kThreads) << "the requests beyond the pool wait their turn";
    released = true;
  }
  cv.notify_all();
  for (auto& c : calls) EXPECT_EQ(c.get(), 200);
  EXPECT_EQ(most, kThreads);

  // 100 kept-alive connections, each after one request: the process gains no thread for them.
  const auto before = processThreads();
  std::vector<std::unique_ptr<KeptClient>> kept;
  for (int i = 0; i < 100; ++i) {
    kept.push_back(std::make_unique<KeptClient>());
    EXPECT_TRUE(kept.back()->ask(server.port(), "GET /quick HTTP/1.1\r\nHost: x\r\n\r\n", "done"));
  }
  if (!before) GTEST_SKIP() << "no thread listing on this system";
  EXPECT_LE(*processThreads(), *before + 2) << "idle connections hold threads";
}

}  // namespace
}  // namespace host::net
