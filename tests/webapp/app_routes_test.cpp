// The web client on the host at "/app/" through the real route table and guard: a phone coming through the
// quick tunnel loads it without a token and leaves no access record, while the PC's data keeps its guard.
#include <gtest/gtest.h>

#include "core/routes.h"
#include "relay/guard_fixture.h"
#include "relay/relay_settings.h"
#include "support/web_source.h"
#include "webapp/web_files.h"
#include "webapp/web_serve.h"

namespace host::test {
namespace {

const std::string kTunnel = "Cf-Ray: 8a1b\r\nCf-Connecting-Ip: 203.0.113.9\r\n";

class AppRoutesTest : public GuardFixture {
 protected:
  AppRoutesTest() {
    setTokens({"own"});
    setPhones({phone("own", "主人的手機", "owner")});
    auto router = std::make_shared<net::Router>(buildRouteTable());
    server_.reset();
    server_ = std::make_unique<net::TestServer>(
        authMiddleware([router](net::Response& w, net::Request& r) { router->serve(w, r); }));
  }
};

TEST_F(AppRoutesTest, TheQuickTunnelLoadsEveryClientFileWithoutAToken) {
  const auto onDisk = webSourceFiles();
  ASSERT_TRUE(onDisk.count("index.html") && onDisk.count("app.js")) << "web/ holds no client yet";
  const std::string policy = webapp::contentSecurityPolicy(webapp::quickTunnelOrigins(quickTunnelDomain()));
  std::vector<std::pair<std::string, std::string>> targets = {{"/app/", "index.html"}};
  for (const auto& [path, bytes] : onDisk) targets.emplace_back("/app/" + path, path);
  for (const auto& [target, path] : targets) {
    SCOPED_TRACE(target);
    const std::string& bytes = onDisk.at(path);
    std::string reply = get(target, kTunnel);
    EXPECT_EQ(status(reply), 200);
    EXPECT_EQ(body(reply), bytes);
    EXPECT_EQ(header(reply, "ETag"), quotedSha256(bytes));
    EXPECT_EQ(header(reply, "Content-Type"), webapp::webFile(path) ? webapp::webFile(path)->contentType : "?");
    EXPECT_EQ(header(reply, "Cache-Control"), "no-cache");
    EXPECT_EQ(header(reply, "Content-Security-Policy"), policy);
    EXPECT_EQ(header(reply, "X-Frame-Options"), "DENY");
    EXPECT_EQ(header(reply, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(header(reply, "Referrer-Policy"), "no-referrer");
    EXPECT_EQ(status(get(target, kTunnel + "If-None-Match: " + quotedSha256(bytes) + "\r\n")), 304);
  }
  std::string moved = get("/app", kTunnel);
  EXPECT_EQ(status(moved), 301);
  EXPECT_EQ(header(moved, "Location"), "/app/");
  EXPECT_TRUE(records().empty());
}

TEST_F(AppRoutesTest, EverythingElseKeepsTheGuard) {
  struct Case {
    const char* target;
    const char* headers;
    int status;
  };
  const Case cases[] = {
      {"/api/list", kTunnel.c_str(), 401},
      {"/app/nope.js", kTunnel.c_str(), 401},       // not carried: not the client's
      {"/app/README.md", kTunnel.c_str(), 401},
      {"/app/../api/list", kTunnel.c_str(), 401},
      {"/app/app.js/", kTunnel.c_str(), 401},
      {"/local/manage", kTunnel.c_str(), 403},
      {"/app/app.js?k=own", kTunnel.c_str(), 200},  // a token changes nothing for the client's files
      {"/app/nope.js?k=own", kTunnel.c_str(), 404},
      {"/ws?i=57&k=own", kTunnel.c_str(), 404},      // admitted and recorded, no such device
      // From the PC itself the local guard stands, for the client's files too.
      {"/app/", "", 200},
      {"/app/app.js", "Origin: http://localhost:8790\r\n", 200},
      {"/app/app.js", "Origin: https://evil.example\r\n", 403},
  };
  for (const auto& c : cases) EXPECT_EQ(status(get(c.target, c.headers)), c.status) << c.target << " " << c.headers;
  EXPECT_EQ(status(getWithHost("/app/", "Host: evil.example\r\n")), 403);
  auto recorded = records();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].What, "看模擬器 #57");
}

}  // namespace
}  // namespace host::test
