// One file of the web client as serveWebFile answers it: its headers, revalidation, HEAD and other methods.
#include <gtest/gtest.h>

#include "net/http_client.h"
#include "net/server_fixture.h"
#include "webapp/web_serve.h"

namespace host::test {
namespace {

// The body that GET answers are compared with, 26 bytes counting the newline.
const std::string kBytes = "export const answer = 42;\n";
// The double quotes belong to the tag's value, since an entity tag is a quoted string in HTTP; the
// cases below take them off to show that a bare digest does not match.
const std::string kEtag = "\"a2098bd92b10bf8b816d24b7556b1ce8c49a879d130489065ef1051c17e042f6\"";
// The whole policy is written out, so a change to any directive shows up here. The two
// tunnel.example origins in connect-src come from the domain the fixture passes to
// quickTunnelOrigins.
const std::string kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' blob: data:; media-src 'self' blob:; "
    "connect-src 'self' https://*.tunnel.example wss://*.tunnel.example; worker-src 'self'; manifest-src 'self'; "
    "object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

struct WebServeTest : ::testing::Test {
  // Declared before server because the handler reads it through this: members are built in order
  // and destroyed in reverse, so the file is there for as long as the server is.
  webapp::WebFile file{"lib/answer.js", kBytes, "text/javascript; charset=utf-8", kEtag};
  net::TestServer server{[this](net::Response& w, net::Request& r) {
    webapp::serveWebFile(w, r, file, webapp::quickTunnelOrigins("tunnel.example"));
  }};

  // Makes one real HTTP request to the fixture's server. A failed call is reported with EXPECT,
  // because gtest's ASSERT macros cannot be used in a function that returns a value; the caller
  // then goes on with whatever reply there is.
  net::HttpReply call(const std::string& method, const std::map<std::string, std::string>& headers = {}) {
    net::HttpCall c;
    c.method = method;
    c.url = server.url("/lib/answer.js");
    c.headers = headers;
    c.timeout = std::chrono::seconds(10);
    auto r = net::httpDo(c);
    EXPECT_TRUE(r.ok()) << r.err.text();
    return r.value;
  }

  // A missing header is read as the empty string, so it fails as a mismatch instead of reading an
  // empty optional.
  static void expectSecurityHeaders(const net::HttpReply& r) {
    EXPECT_EQ(r.header("Content-Security-Policy").value_or(""), kPolicy);
    EXPECT_EQ(r.header("X-Frame-Options").value_or(""), "DENY");
    EXPECT_EQ(r.header("X-Content-Type-Options").value_or(""), "nosniff");
    EXPECT_EQ(r.header("Referrer-Policy").value_or(""), "no-referrer");
  }
};

TEST_F(WebServeTest, GetAndHeadGiveTheFileWithItsTagAndTheSecurityHeaders) {
  for (const char* method : {"GET", "HEAD"}) {
    SCOPED_TRACE(method);
    auto r = call(method);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type").value_or(""), "text/javascript; charset=utf-8");
    EXPECT_EQ(r.header("ETag").value_or(""), kEtag);
    EXPECT_EQ(r.header("Cache-Control").value_or(""), "no-cache");
    // HEAD must announce the same 26 bytes as GET, although its own body is empty.
    EXPECT_EQ(r.contentLength, kBytes.size());
    EXPECT_EQ(r.body, std::string(method) == "GET" ? kBytes : "");
    expectSecurityHeaders(r);
  }
}

TEST_F(WebServeTest, ATagTheBrowserHoldsGets304WithoutABody) {
  struct Case {
    std::string ifNoneMatch;
    int status;
  };
  // The header may hold a list, with or without spaces around the commas, and one matching tag
  // anywhere in it is enough. The comparison is of whole tags: the substr case drops both quotes
  // and the "x" case adds a character, and both get the full file.
  const Case cases[] = {
      {kEtag, 304},
      {"W/" + kEtag, 304},  // If-None-Match compares weakly
      {"\"0ld\", " + kEtag, 304},
      {"\"0ld\",W/" + kEtag + " , \"x\"", 304},
      {"*", 304},
      {"\"0ld\"", 200},  // the file changed since
      {kEtag.substr(1, kEtag.size() - 2), 200},  // a tag is quoted
      {kEtag + "x", 200},
      {"", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ifNoneMatch);
    for (const char* method : {"GET", "HEAD"}) {
      auto r = call(method, {{"If-None-Match", c.ifNoneMatch}});
      EXPECT_EQ(r.status, c.status) << method;
      // The tag and Cache-Control are required on the 304 as well as on the 200.
      EXPECT_EQ(r.header("ETag").value_or(""), kEtag);
      EXPECT_EQ(r.header("Cache-Control").value_or(""), "no-cache");
      EXPECT_EQ(r.body, c.status == 200 && std::string(method) == "GET" ? kBytes : "");
    }
  }
}

TEST_F(WebServeTest, OtherMethodsAre405) {
  for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
    auto r = call(method);
    EXPECT_EQ(r.status, 405) << method;
    EXPECT_EQ(r.header("Allow").value_or(""), "GET, HEAD") << method;
    // The 405 may have a text of its own; only the file's bytes must not be in it.
    EXPECT_EQ(r.body.find(kBytes), std::string::npos) << method;
  }
}

TEST(WebServe, ThePolicyAddsTheExtraOriginsToConnectOnly) {
  EXPECT_EQ(webapp::quickTunnelOrigins("trycloudflare.com"), "https://*.trycloudflare.com wss://*.trycloudflare.com");
  std::string bare = webapp::contentSecurityPolicy("");
  // The separators on both sides pin the directive down: with no extra origins it is exactly
  // 'self', without a trailing space.
  EXPECT_NE(bare.find("; connect-src 'self'; "), std::string::npos) << bare;
  EXPECT_EQ(webapp::contentSecurityPolicy("https://*.tunnel.example wss://*.tunnel.example"), kPolicy);
}

}  // namespace
}  // namespace host::test
