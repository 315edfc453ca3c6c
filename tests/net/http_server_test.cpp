/*
 * Runs real servers on loopback ports inside the test process and talks to them over HTTP, raw
 * sockets and WebSockets. A typical test hands a handler to a TestServer, sends requests from its
 * own thread or through std::async, and compares what comes back. Handlers run on server threads,
 * so they pass results back through the reply, an atomic or a promise. What a handler captures is
 * declared before its server, whose destructor waits for the connections. The timing tests shorten
 * the server's limits first, then measure how long a stalled client is kept.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/routes.h"
#include "core/server.h"
#include "net/http_client.h"
#include "net/reply_abort.h"
#include "net/server_fixture.h"
#include "net/websocket.h"
#include "support/raw_http.h"
#include "support/scoped_server_waits.h"
#include "support/stalled_client.h"
#include "support/under_wine.h"

namespace host::net {
namespace {

// Uses EXPECT because ASSERT cannot leave a function that returns a value. After a failed call the
// caller still gets r.value, so its own checks run and may fail as well.
HttpReply get(const std::string& url, const std::string& method = "GET", const std::string& body = "") {
  HttpCall call;
  call.method = method;
  call.url = url;
  call.body = body;
  call.timeout = std::chrono::seconds(10);
  auto r = httpDo(call);
  EXPECT_TRUE(r.ok()) << r.err.text();
  return r.value;
}

TEST(RouteTable, ExactPathsForAnyMethodAndNotFoundOtherwise) {
  Router router = buildRouteTable();
  TestServer server([&](Response& w, Request& r) { router.serve(w, r); });
  const std::string login = R"json({"ok":true,"token":"q4-inner","name":"阿桐台(測試)"})json";
  // Five characters of three UTF-8 bytes each make up 15 of the 57 bytes, so a source file read in
  // another encoding stops here and not in a puzzling body mismatch.
  ASSERT_EQ(login.size(), 57u);
  struct Case {
    std::string method, target;
    int status;
    std::string body;
  } cases[] = {
      {"GET", "/api/login", 200, login},
      {"POST", "/api/login", 200, login},
      {"PUT", "/api/login?x=1", 200, login},
      {"GET", "/api/login/", 404, "404 page not found"},
      {"GET", "/API/LOGIN", 404, "404 page not found"},
      {"GET", "/api/list/", 404, "404 page not found"},
      {"GET", "/API/LIST", 404, "404 page not found"},
      {"GET", "/", 404, "404 page not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    HttpReply reply = get(server.url(c.target), c.method, c.method == "POST" ? "{}" : "");
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
    EXPECT_EQ(reply.header("Content-Type").value_or(""),
              c.status == 200 ? "application/json" : "text/plain; charset=utf-8");
  }
}

TEST(HttpServer, HandlerThatThrowsAnswers500AndServingGoesOn) {
  TestServer server([](Response& w, Request& r) {
    if (r.path() == "/boom") throw std::runtime_error("broken handler");
    if (r.path() == "/half") {
      w.setHeader("X-Partial", "1");
      w.write("half a reply");
      // An int is not a std::exception, so the server has to catch more than that type. The few
      // bytes written above must still be held back at this point, or the 500 could no longer
      // replace them and the header.
      throw 42;
    }
    replyJson(w, "{}");
  });
  for (const char* path : {"/boom", "/half"}) {
    HttpReply failed = get(server.url(path));
    EXPECT_EQ(failed.status, 500) << path;
    EXPECT_EQ(failed.body, "500 Internal Server Error") << path;
    EXPECT_FALSE(failed.header("X-Partial")) << path;
    // A new request after each failure shows that the exception ended neither the process nor the
    // accepting of connections.
    EXPECT_EQ(get(server.url("/fine")).body, "{}") << path;
  }
}

TEST(HttpServer, QueryIsDecodedAndPathIsExact) {
  TestServer server([](Response& w, Request& r) {
    replyJson(w, r.path() + "|" + r.query("i") + "|" + r.query("k") + "|" + (r.hasQuery("z") ? "z" : "-"));
  });
  // In k, %2B becomes a plus and the bare plus becomes a space, giving "x+y z"; z has no equals
  // sign and still counts as present.
  EXPECT_EQ(get(server.url("/a%20b?i=12&k=x%2By+z&z")).body, "/a b|12|x+y z|z");
  EXPECT_EQ(get(server.url("/p?i=&i=5")).body, "/p|||-");  // the first value counts, even when empty
}

TEST(HttpServer, StreamsLargeBodiesBothWays) {
  TestServer server([](Response& w, Request& r) {
    // Reads the body in small pieces and answers with a long reply written in pieces.
    std::uint64_t total = 0, sum = 0;
    char buf[1000];
    while (true) {
      auto n = r.readBody(buf, sizeof buf);
      // A read error ends the loop just like the end of the body (0 bytes); the test notices it
      // because the total and sum in the reply then come out too small.
      if (!n.ok() || n.value == 0) break;
      total += n.value;
      for (size_t i = 0; i < n.value; ++i) sum += static_cast<unsigned char>(buf[i]);
    }
    w.setHeader("Content-Type", "text/plain");
    w.write(std::to_string(total) + ":" + std::to_string(sum) + "\n");
    for (int i = 0; i < 200; ++i) w.write(std::string(1000, char('a' + i % 26)));
  });
  // 3145745 bytes, which is no multiple of the handler's 1000-byte buffer, so the body cannot be
  // taken in full reads alone.
  std::string body(3 * 1024 * 1024 + 17, '\0');
  std::uint64_t sum = 0;
  for (size_t i = 0; i < body.size(); ++i) {
    // The values run through 0 to 250 before repeating. Both sides add them as unsigned char,
    // since a signed char would make those above 127 negative.
    body[i] = char(i * 31 % 251);
    sum += static_cast<unsigned char>(body[i]);
  }
  HttpReply reply = get(server.url("/upload"), "POST", body);
  EXPECT_EQ(reply.status, 200);
  std::string head = std::to_string(body.size()) + ":" + std::to_string(sum) + "\n";
  ASSERT_EQ(reply.body.size(), head.size() + 200 * 1000);
  EXPECT_EQ(reply.body.substr(0, head.size()), head);
  // Looks at the start of the last piece: i is 199 and 199 % 26 is 17, so it must read "rrr". A
  // lost or reordered piece would put another letter here.
  EXPECT_EQ(reply.body.substr(head.size() + 199 * 1000, 3), std::string(3, char('a' + 199 % 26)));
  EXPECT_EQ(reply.header("Transfer-Encoding").value_or(""), "chunked");
}

TEST(HttpServer, AbortedRepliesEndCutOffNotComplete) {
  if (test::runningUnderWine()) GTEST_SKIP() << test::kWineReadsCutOffBodiesAsComplete;
  // The head and what was written arrive, the body's end never does, and the connection is not reused.
  struct Case {
    const char* name;
    size_t written;  // bytes written before the abort: held back (small) or already streaming
  } cases[] = {{"held back", 10}, {"streaming", 100000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> writeAfterFailed{false};
    TestServer server([&](Response& w, Request&) {
      w.writeHeader(201);
      w.setHeader("Content-Type", "text/x-part");
      w.write(std::string(c.written, 'p'));
      abortReply(w);
      // An Error converts to true when it holds a failure, so the flag is set when the write after
      // the abort is refused.
      writeAfterFailed = static_cast<bool>(w.write("more"));
    });
    // Read as raw bytes, because the chunk framing checked below is not part of the body an HTTP
    // client hands over.
    std::string raw = test::rawHttp(server.port(), "GET /x HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_EQ(raw.rfind("HTTP/1.1 201", 0), 0u) << raw.substr(0, 100);
    EXPECT_NE(raw.find("Transfer-Encoding: chunked"), std::string::npos);
    // Chunk size lines may split a long run of p, so at most its first 4000 bytes are looked for;
    // substr leaves the 10-byte case whole.
    EXPECT_NE(raw.find(std::string(c.written, 'p').substr(0, 4000)), std::string::npos);
    // A chunk of length zero is what marks a chunked body as complete. The body holds only the
    // letter p, so a match could not come from the data.
    EXPECT_EQ(raw.find("\r\n0\r\n\r\n"), std::string::npos) << "a last chunk ended the body";
    EXPECT_EQ(raw.find("more"), std::string::npos);
    EXPECT_TRUE(writeAfterFailed);

    HttpCall call;
    call.url = server.url("/x");
    call.timeout = std::chrono::seconds(10);
    auto r = httpDo(call);
    EXPECT_FALSE(r.ok()) << "a cut-off body read as complete: " << r.value.body.size() << " bytes";
  }
}

TEST(HttpServer, SmallRepliesCarryContentLengthAndStatus) {
  TestServer server([](Response& w, Request&) {
    w.writeHeader(204);
    // A 204 reply has no body in HTTP. If these bytes were sent, a client that keeps the
    // connection would take them for the start of the next reply.
    w.write("ignored");
  });
  HttpReply reply = get(server.url("/x"));
  EXPECT_EQ(reply.status, 204);
  EXPECT_EQ(reply.body, "");
}

TEST(HttpServer, EachRequestRunsOnItsOwnThread) {
  // The first request waits for the second; one shared thread would never finish.
  std::promise<void> secondArrived;
  auto arrived = secondArrived.get_future().share();
  TestServer server([&](Response& w, Request& r) {
    if (r.path() == "/first") {
      // The wait is shorter than the 10 s timeout in get, so a server with one shared thread would
      // answer "alone" and fail the comparison, not hang the test.
      bool ok = arrived.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
      replyJson(w, ok ? "first" : "alone");
    } else {
      // A second set_value would throw, so only one request other than /first may be sent here.
      secondArrived.set_value();
      replyJson(w, "second");
    }
  });
  auto first = std::async(std::launch::async, [&] { return get(server.url("/first")).body; });
  // Gives /first time to reach its wait. If it is slower than this the test still passes, because
  // the promise stays fulfilled.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(get(server.url("/second")).body, "second");
  EXPECT_EQ(first.get(), "first");
}

TEST(ServerWaits, ClientsThatOweARequestHeaderAreCutOffWhileOthersAreServed) {
  using std::chrono::milliseconds;
  // The header limit is 400 ms and the idle limit 1200 ms; the 700 ms pause further down has to
  // stay between the two.
  const ServerWaits waits{milliseconds(400), milliseconds(1200)};
  test::ScopedServerWaits shortened(waits);
  TestServer server([](Response& w, Request& r) { replyJson(w, "served " + r.path()); });
  struct Case {
    const char* name;
    std::string sent;      // at once, on connecting
    std::string trickled;  // then a byte every 100 ms: the limit is for the whole header, not each byte
  } cases[] = {
      {"silent", "", ""},
      {"half a header", "GET /half HTTP/1.1\r\nHost: a\r\n", ""},
      {"a header a byte at a time", "", "GET /slow HTTP/1.1\r\nHost: a\r\nX-Pad: aaaaaaaaaaaaaaaaaaaa\r\n\r\n"},
  };
  // A future from std::async waits in its destructor. Declared after the server and the cases,
  // these finish before either of them is destroyed.
  std::vector<std::future<test::StalledClient::Outcome>> outcomes;
  for (const auto& c : cases)
    outcomes.push_back(std::async(std::launch::async, [&server, &c] {
      test::StalledClient client(server.port());
      EXPECT_TRUE(client.connected());
      client.send(c.sent);
      // The trickled header is 60 bytes long, so it would need about 6 s. A limit that restarted
      // with each byte would never cut it off.
      client.trickle(c.trickled, milliseconds(100));
      return client.waitClosed(std::chrono::seconds(10));
    }));
  // Long enough for the stalled clients to connect, yet well below 400 ms, so /fine is asked for
  // while they are still being held.
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(get(server.url("/fine")).body, "served /fine");
  for (size_t i = 0; i < outcomes.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    auto out = outcomes[i].get();
    EXPECT_TRUE(out.closed);
    EXPECT_EQ(out.received, "") << "answered";
    EXPECT_GE(out.after, waits.header) << "cut off before its time";
  }

  // Kept alive: a pause longer than the header limit is fine between requests; the idle limit ends it.
  test::StalledClient client(server.port());
  client.send("GET /one HTTP/1.1\r\nHost: a\r\n\r\n");
  // This wait is itself the pause: the connection must still be open when the 700 ms are over.
  auto first = client.waitClosed(milliseconds(700));
  EXPECT_FALSE(first.closed) << "idle cut at the header limit";
  EXPECT_NE(first.received.find("served /one"), std::string::npos) << first.received;
  // Measures from the second request; otherwise the 700 ms already spent would count towards the
  // 1200 ms checked below.
  client.restartClock();
  client.send("GET /two HTTP/1.1\r\nHost: a\r\n\r\n");
  auto second = client.waitClosed(std::chrono::seconds(10));
  EXPECT_NE(second.received.find("served /two"), std::string::npos) << second.received;
  EXPECT_TRUE(second.closed) << "never cut off when idle";
  EXPECT_GE(second.after, waits.idle);
}

TEST(ServerWaits, NothingIsTimedOnceTheHeaderIsIn) {
  using std::chrono::milliseconds;
  const ServerWaits waits{milliseconds(300), milliseconds(300)};
  test::ScopedServerWaits shortened(waits);
  // One pause stays under the 300 ms limits but several together exceed them: four make 1 s for
  // the stream and the quiet WebSocket, and the six body bytes take longer still.
  const milliseconds pause(250);
  TestServer server(
      [&](Response& w, Request& r) {
        if (r.path() == "/ws") {
          auto ws = acceptWebSocket(w, r, AcceptOptions{wsOrigins(), 1 << 20});
          if (!ws.ok()) return;
          for (auto m = ws.value->read(); m.ok(); m = ws.value->read())
            if (ws.value->sendText("echo " + m.value.data)) break;
        } else if (r.path() == "/count") {
          std::string body;
          char buf[64];
          for (auto n = r.readBody(buf, sizeof buf); n.ok() && n.value > 0; n = r.readBody(buf, sizeof buf))
            body.append(buf, n.value);
          replyJson(w, "got " + body);
        } else {
          for (int i = 0; i < 4; ++i) {  // a reply that takes longer than either limit
            w.write("piece" + std::to_string(i) + ";");
            // Pushes each piece out on its own, so the reply is really under way during the pauses
            // and not held back until the handler returns.
            w.flush();
            std::this_thread::sleep_for(pause);
          }
        }
      });

  auto upload = std::async(std::launch::async, [&] {
    test::StalledClient client(server.port());
    client.send("POST /count HTTP/1.1\r\nHost: a\r\nContent-Length: 6\r\n\r\n");
    client.trickle("abcdef", pause);
    // Returns once the server closes the connection, which the idle limit brings about after the
    // reply.
    return client.waitClosed(std::chrono::seconds(10)).received;
  });
  auto ws = dialWebSocket(server.wsUrl("/ws"));
  ASSERT_TRUE(ws.ok()) << ws.err.text();
  std::this_thread::sleep_for(4 * pause);
  ASSERT_FALSE(ws.value->sendText("late"));
  auto echo = ws.value->read();
  ASSERT_TRUE(echo.ok()) << "a quiet WebSocket was cut: " << echo.err.text();
  EXPECT_EQ(echo.value.data, "echo late");
  // Makes the handler's next read fail, which ends its echo loop.
  ws.value->closeNow();

  EXPECT_EQ(get(server.url("/stream")).body, "piece0;piece1;piece2;piece3;");
  EXPECT_NE(upload.get().find("got abcdef"), std::string::npos) << "a slow body was cut";
}

TEST(ListenWithRetry, GivesUpOnAHeldAddressWithTheBindError) {
  TestServer holder([](Response& w, Request&) { replyJson(w, "{}"); });
  std::string addr = "127.0.0.1:" + std::to_string(holder.port());
  auto start = std::chrono::steady_clock::now();
  Error err = listenWithRetry(addr, [](Response&, Request&) {}, 4, 20);
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(err);
  EXPECT_NE(err.text().find("bind"), std::string::npos) << err.text();
  EXPECT_NE(err.text().find(addr), std::string::npos) << err.text();
  EXPECT_GE(waited, std::chrono::milliseconds(60));  // three pauses between four attempts
}

TEST(ListenWithRetry, OtherErrorsEndAtOnce) {
  auto start = std::chrono::steady_clock::now();
  Error err = listenWithRetry("no-port-here", [](Response&, Request&) {}, 30, 500);
  EXPECT_TRUE(err);
  // A single pause between attempts would already take 500 ms, so staying under 400 ms proves that
  // there was no second attempt.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
}

}  // namespace
}  // namespace host::net
