/*
 * Checks the HTTP client from the bottom up: parsing and resolving addresses, the redirect rules
 * as a pure function, then whole calls, streamed bodies, time limits and downloads to a file. The
 * network tests each start a local server whose routes produce redirects, pauses or pattern bytes
 * on request. Error texts are checked as well, because they must not repeat the query of an
 * address, which may hold a token.
 */
#include <gtest/gtest.h>

#include "base/strings.h"
#include "crypto/sha256.h"
#include "net/download.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "net/url.h"
#include "platform/system.h"
#include "support/http_test_routes.h"
#include "support/test_folder.h"

namespace host::net {
namespace {

using namespace std::chrono_literals;

struct RouteServer {
  TestServer server{[](Response& w, Request& r) { test::serveTestRoute(w, r); }};
};

HttpCall call(std::string method, std::string url, std::string body = "") {
  HttpCall c;
  c.method = std::move(method);
  c.url = std::move(url);
  c.body = std::move(body);
  // A default limit, so that a call that hangs fails its test; the tests about time set their own.
  c.timeout = 20s;
  return c;
}

TEST(Url, PartsAndReferences) {
  auto u = parseUrl("HTTPS://Example.com:8443/a/b/c?x=1#frag");
  ASSERT_TRUE(u.ok()) << u.err.text();
  // The scheme is lowered, the host keeps its case, and the fragment is not part of the target.
  EXPECT_EQ(u.value.scheme, "https");
  EXPECT_EQ(u.value.host, "Example.com");
  EXPECT_EQ(u.value.port, "8443");
  EXPECT_EQ(u.value.target, "/a/b/c?x=1");
  auto v6 = parseUrl("ws://[::1]/x");
  ASSERT_TRUE(v6.ok());
  EXPECT_EQ(v6.value.host, "::1");
  // With no port in the address the scheme decides: ws gives 80.
  EXPECT_EQ(v6.value.port, "80");
  // An empty path becomes "/", so the target always starts with a slash here.
  EXPECT_EQ(parseUrl("http://h?q").value.target, "/?q");
  // Refused are an unknown scheme, no host, a user and password, a port out of range or not a
  // number, a relative address, and a space or line break, which could otherwise end up in the
  // request's head.
  for (const char* bad : {"ftp://h/x", "http://", "http://u:p@h/", "http://h:99999/", "http://h:x/", "/relative",
                          "http://h h/", "http://h/\r\nX: y"})
    EXPECT_FALSE(parseUrl(bad).ok()) << bad;
  EXPECT_EQ(parseUrl("gopher://h/?token=secret").err.text().find("secret"), std::string::npos);

  struct Case {
    const char* reference;
    const char* want;
  } cases[] = {
      {"https://other/p?q", "https://other/p?q"}, {"//cdn.example/f", "https://cdn.example/f"},
      {"/root?x", "https://Example.com:8443/root?x"}, {"?only", "https://Example.com:8443/a/b/c?only"},
      {"d", "https://Example.com:8443/a/b/d"},       {"../d?y", "https://Example.com:8443/a/d?y"},
      {"../../../../d", "https://Example.com:8443/d"}, {"./", "https://Example.com:8443/a/b/"},
  };
  // The base path is /a/b/c, so "d" replaces only c, and "../d" also drops b. Steps beyond the
  // root stop there, which makes "../../../../d" just /d.
  for (const auto& c : cases) EXPECT_EQ(resolveReference(u.value, c.reference), c.want) << c.reference;
}

TEST(HttpRedirects, RulesPerStatus) {
  // The start address is https with a body and credentials, so each rule has something to keep or
  // drop.
  HttpCall post = call("POST", "https://a.example/start?k=1", "payload");
  post.headers = {{"Content-Type", "text/plain"}, {"Authorization", "Bearer x"}};
  struct Case {
    int status;
    const char* location;
    std::string method, body;
    bool keepsType, keepsAuth;
  } cases[] = {
      {301, "/next", "GET", "", false, true},           {302, "/next", "GET", "", false, true},
      {303, "/next", "GET", "", false, true},           {307, "/next", "POST", "payload", true, true},
      {308, "https://b.example/n", "POST", "payload", true, false},
  };
  for (const auto& c : cases) {
    HttpHead head;
    head.status = c.status;
    // The name is in lower case here and capitalised further down; both must be found.
    head.headers = {{"location", c.location}};
    auto next = nextRedirect(post, head, 0);
    ASSERT_TRUE(next.ok() && next.value) << c.status << " " << next.err.text();
    EXPECT_EQ(next.value->method, c.method) << c.status;
    EXPECT_EQ(next.value->body, c.body) << c.status;
    // The content type goes together with the body: a GET made from a POST carries neither.
    EXPECT_EQ(next.value->headers.count("Content-Type") == 1, c.keepsType) << c.status;
    // Credentials stay on the same host. The 308 case leads to b.example and must lose them,
    // although it keeps the body.
    EXPECT_EQ(next.value->headers.count("Authorization") == 1, c.keepsAuth) << c.status;
  }
  HttpHead head;
  head.status = 302;
  head.headers = {{"Location", "http://a.example/plain?token=secret"}};
  auto down = nextRedirect(post, head, 0);
  // Going from https to http is refused instead of followed, and the message must leave out the
  // target's query.
  ASSERT_FALSE(down.ok());
  EXPECT_TRUE(contains(down.err.text(), "https to http")) << down.err.text();
  EXPECT_FALSE(contains(down.err.text(), "secret")) << down.err.text();
  head.headers = {{"Location", "/fine"}};
  // The last argument counts the redirects already followed, so the limit itself is the first
  // value refused.
  EXPECT_TRUE(nextRedirect(post, head, maxRedirects - 1).ok());
  EXPECT_FALSE(nextRedirect(post, head, maxRedirects).ok());
  head.status = 200;
  auto final = nextRedirect(post, head, 0);
  // A status that is no redirect is not an error: the result is ok and holds no next call.
  EXPECT_TRUE(final.ok() && !final.value);
}

TEST(HttpClient, FollowsTenRedirectsAndRefusesTheEleventh) {
  RouteServer s;
  for (const char* code : {"301", "302", "303", "307", "308"}) {
    // n=9 gives ten redirects: nine hops and the last one to /echo.
    auto ok = httpDo(call("POST", s.server.url(std::string("/hop?n=9&code=") + code), "body"));
    ASSERT_TRUE(ok.ok()) << code << " " << ok.err.text();
    EXPECT_EQ(ok.value.status, 200);
    // All the codes have three digits, so comparing them as text gives the same order as comparing
    // numbers.
    bool keeps = std::string(code) >= "307";
    EXPECT_EQ(ok.value.body, keeps ? "POST body" : "GET ") << code;
  }
  // n=10 makes eleven redirects, one more than allowed.
  auto tooMany = httpDo(call("GET", s.server.url("/hop?n=10&token=first")));
  ASSERT_FALSE(tooMany.ok());
  EXPECT_TRUE(contains(tooMany.err.text(), "stopped after 10 redirects")) << tooMany.err.text();
  EXPECT_FALSE(contains(tooMany.err.text(), "token")) << tooMany.err.text();
}

TEST(HttpClient, TransportErrorsHideTheQuery) {
  RouteServer s;
  // A port nothing listens on: the first server's port once it closed.
  std::string closed;
  {
    RouteServer gone;
    // The address is kept while its server ends with this block, which leaves a port that refuses
    // the connection.
    closed = gone.server.url("/x?token=secret");
  }
  auto refused = httpDo(call("GET", closed));
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(contains(refused.err.text(), "secret")) << refused.err.text();
  // The address is escaped so that its own query stays inside the url parameter. The failing
  // address now comes from the server and not from the caller, and its query has to be hidden all
  // the same.
  auto viaRedirect = httpDo(call("GET", s.server.url("/to?url=") + queryEscape(closed)));
  ASSERT_FALSE(viaRedirect.ok());
  EXPECT_FALSE(contains(viaRedirect.err.text(), "secret")) << viaRedirect.err.text();
}

TEST(HttpClient, StreamsTheBodyWithItsLength) {
  RouteServer s;
  // The 17 extra bytes make the body end in the middle of a block.
  const std::uint64_t n = 3 * test::PatternBody::kBlock + 17;
  for (bool chunked : {false, true}) {
    auto r = httpOpen(call("GET", s.server.url("/bytes?n=" + std::to_string(n) + (chunked ? "&chunked=1" : ""))));
    ASSERT_TRUE(r.ok()) << r.err.text();
    EXPECT_EQ(r.value->head().status, 200);
    // A chunked reply announces no length, so the head has none to report.
    if (chunked) EXPECT_FALSE(r.value->head().contentLength);
    else EXPECT_EQ(r.value->head().contentLength, n);
    std::string got;
    ASSERT_FALSE(copyBody(*r.value, [&](std::string_view piece) {
      // The sink never gets more than 256 KiB at once, whatever the size of the body.
      EXPECT_LE(piece.size(), 256u * 1024);
      got.append(piece);
      // An empty Error tells copyBody to go on.
      return Error();
    }));
    EXPECT_TRUE(got == test::PatternBody().whole(n)) << "chunked " << chunked;
  }
}

TEST(HttpClient, WholeBodyIsCapped) {
  RouteServer s;
  HttpCall c = call("GET", s.server.url("/bytes?n=100001"));
  // The body is one byte over this limit. Raising it by one below shows that a body of exactly the
  // limit is accepted.
  c.maxBody = 100000;
  auto over = httpDo(c);
  ASSERT_FALSE(over.ok());
  EXPECT_TRUE(contains(over.err.text(), "longer than 100000 bytes")) << over.err.text();
  c.maxBody = 100001;
  EXPECT_TRUE(httpDo(c).ok());
}

TEST(HttpClient, TimeLimitCoversTheBody) {
  RouteServer s;
  HttpCall c = call("GET", s.server.url("/slow?ms=3000"));
  c.timeout = 500ms;
  auto start = std::chrono::steady_clock::now();
  auto r = httpDo(c);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(contains(r.err.text(), "timed out")) << r.err.text();
  // The bound is below the server's pause of 3000 ms, so the call must have ended by its own limit
  // and not with the reply.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
  // With no time limit set, the pause of 700 ms is simply waited out.
  c.timeout.reset();
  c.url = s.server.url("/slow?ms=700");
  auto slow = httpDo(c);
  ASSERT_TRUE(slow.ok()) << slow.err.text();
  EXPECT_EQ(slow.value.body, "firstsecond");
}

// The idle limit ends a silence of the server, not a slow call: each wait gets it afresh, and the call's own
// time limit still applies over all of them.
TEST(HttpClient, IdleLimitEndsOnlyASilence) {
  RouteServer s;
  // Eight pieces 100 ms apart take far longer than the idle limit of 300 ms in all, yet no single
  // wait reaches it. Thirty such pieces would need about 3 s and so run into the limit of 800 ms
  // for the whole call.
  struct Case {
    const char* route;
    std::chrono::milliseconds idle;
    std::optional<std::chrono::milliseconds> timeout;
    const char* body;   // when it succeeds
    const char* error;  // when it fails
  } cases[] = {
      {"/slow?ms=1200", 300ms, std::nullopt, nullptr, "stalled: nothing received for 300 ms"},
      {"/slow?ms=1200", 5000ms, std::nullopt, "firstsecond", nullptr},
      {"/trickle?n=8&ms=100", 300ms, std::nullopt, "01234567", nullptr},
      {"/trickle?n=30&ms=100", 300ms, 800ms, nullptr, "timed out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " idle " + std::to_string(c.idle.count()));
    HttpCall get = call("GET", s.server.url(c.route));
    // This also replaces the default of 20 s; nullopt leaves the idle limit as the only one.
    get.timeout = c.timeout;
    get.idleLimit = c.idle;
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

TEST(Download, WritesTheFileWithItsDigestAndProgress) {
  RouteServer s;
  test::TempFolder dir;
  const std::string target = platform::joinPath(dir.path(), "tool.exe");
  // A file is already there, so the download has to replace it.
  ASSERT_FALSE(platform::writeFile(target, "old version"));
  const std::uint64_t n = 5 * test::PatternBody::kBlock + 3;
  std::uint64_t last = 0, calls = 0;
  DownloadOptions options;
  options.progress = [&](std::uint64_t done, std::uint64_t total) {
    EXPECT_EQ(total, n);
    // Progress must grow with each report, so a repeated or falling count fails.
    EXPECT_GT(done, last);
    last = done;
    ++calls;
  };
  auto r = downloadFile(s.server.url("/bytes?n=" + std::to_string(n)), target, options);
  ASSERT_TRUE(r.ok()) << r.err.text();
  const std::string want = test::PatternBody().whole(n);
  EXPECT_EQ(r.value.bytes, n);
  // The digest that the download reports is compared with one taken over the expected bytes.
  EXPECT_EQ(crypto::toHex(r.value.sha256), crypto::toHex(crypto::sha256(want).value));
  EXPECT_EQ(last, n);
  EXPECT_GE(calls, 1u);
  auto written = platform::readFile(target);
  EXPECT_TRUE(written.value == want);
  // The data is written under this name first, and nothing of it may remain after success.
  EXPECT_FALSE(platform::fileExists(target + ".part"));
}

TEST(Download, FailuresLeaveNothingBehind) {
  RouteServer s;
  test::TempFolder dir;
  const std::string target = platform::joinPath(dir.path(), "cloudflared.exe");
  struct Case {
    std::string url, error;
  } cases[] = {
      {s.server.url("/status?code=404"), "HTTP 404"},
      {s.server.url("/to?code=302&url=") + queryEscape(s.server.url("/status?code=500")), "HTTP 500"},
      {s.server.url("/hop?n=11"), "stopped after 10 redirects"},
  };
  for (const auto& c : cases) {
    auto r = downloadFile(c.url, target);
    ASSERT_FALSE(r.ok()) << c.url;
    // A plain status error is the whole text, with no address in it; the redirect error is only
    // searched for its phrase.
    if (startsWith(c.error, "HTTP")) EXPECT_EQ(r.err.text(), c.error);
    else EXPECT_TRUE(contains(r.err.text(), c.error)) << r.err.text();
    EXPECT_FALSE(platform::fileExists(target));
    EXPECT_FALSE(platform::fileExists(target + ".part"));
  }
  // A server that goes silent half-way through the body.
  auto stalled = downloadFile(s.server.url("/slow?ms=1200"), target, {.stallLimit = 300ms});
  // The server pauses for 1200 ms against a stall limit of 300 ms, so part of the body has already
  // arrived when the download is given up.
  ASSERT_FALSE(stalled.ok());
  EXPECT_EQ(stalled.err.text(), "stalled: nothing received for 300 ms");
  EXPECT_FALSE(platform::fileExists(target));
  EXPECT_FALSE(platform::fileExists(target + ".part"));
  // A folder where the file should go: the rename fails and the part file goes.
  dir.makeDirs("cloudflared.exe");
  auto blocked = downloadFile(s.server.url("/bytes?n=10"), target);
  EXPECT_FALSE(blocked.ok());
  // Here all the bytes arrived and only the last step failed, so the cleanup must cover that step
  // as well.
  EXPECT_FALSE(platform::fileExists(target + ".part"));
}

}  // namespace
}  // namespace host::net
