// The phone's web client on the relay: the carried copy at "/" and "/web/", and the development folder
// (Settings::webDir) read afresh, never beyond itself.
#include <gtest/gtest.h>

#include <fstream>

#include "net/content_type.h"
#include "relay_fixture.h"
#include "support/raw_http.h"
#include "support/web_source.h"
#include "webapp/web_files.h"
#include "webapp/web_serve.h"

namespace relay::test {
namespace {

using host::test::quotedSha256;

// An empty webDir selects the carried copy. The domain must agree with the one in kPolicy, or
// every header check fails.
Settings tunnelDomain(std::string webDir = "") {
  Settings s;
  s.quickTunnelDomain = "tunnel.example";
  s.webDir = std::move(webDir);
  return s;
}

const std::string kPolicy = host::webapp::contentSecurityPolicy("https://*.tunnel.example wss://*.tunnel.example");

// Absent headers become "", so they fail the comparison instead of stopping the test. The ETag is
// the quoted SHA-256 of the body, and "no-cache" makes a browser ask again before it reuses its
// copy.
void expectClientFile(const host::net::HttpReply& r, const std::string& path, const std::string& bytes) {
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, bytes);
  EXPECT_EQ(r.header("ETag").value_or(""), quotedSha256(bytes));
  EXPECT_EQ(r.header("Content-Type").value_or(""), host::contentTypeFor(path, bytes));
  EXPECT_EQ(r.header("Cache-Control").value_or(""), "no-cache");
  EXPECT_EQ(r.header("Content-Security-Policy").value_or(""), kPolicy);
  EXPECT_EQ(r.header("X-Frame-Options").value_or(""), "DENY");
  EXPECT_EQ(r.header("X-Content-Type-Options").value_or(""), "nosniff");
  EXPECT_EQ(r.header("Referrer-Policy").value_or(""), "no-referrer");
}

// Serves the cases that need another method or extra request headers.
host::net::HttpReply call(RelayFixture& relay, const std::string& method, const std::string& target,
                          const std::map<std::string, std::string>& headers = {}) {
  host::net::HttpCall c;
  c.method = method;
  c.url = relay.server->url(target);
  c.headers = headers;
  c.timeout = std::chrono::seconds(10);
  return host::net::httpDo(c).value;
}

// Sends the target byte for byte, since an HTTP client might tidy away ".." before sending.
int rawStatus(RelayFixture& relay, const std::string& target) {
  std::string reply = host::test::rawHttp(relay.server->port(), "GET " + target +
                                                                  " HTTP/1.1\r\nHost: relay\r\nConnection: close\r\n\r\n");
  // In "HTTP/1.1 404" the status starts after nine characters and ends at the twelfth. A shorter
  // reply gives 0, which matches no expected status.
  return reply.size() < 12 ? 0 : std::stoi(reply.substr(9, 3));
}

TEST(WebClient, TheCarriedClientAtTheRootAndUnderWeb) {
  RelayFixture relay{tunnelDomain()};
  const auto onDisk = host::test::webSourceFiles();
  ASSERT_TRUE(onDisk.count("index.html") && onDisk.count("app.js")) << "web/ holds no client yet";
  for (const char* index : {"/", "/web/", "//web/"}) {
    SCOPED_TRACE(index);
    expectClientFile(relay.get(index), "index.html", onDisk.at("index.html"));
  }
  // Comparing each file in web/ with the served bytes also shows when the carried copy has fallen
  // behind its source.
  for (const auto& [path, bytes] : onDisk) {
    SCOPED_TRACE(path);
    expectClientFile(relay.get("/" + path), path, bytes);
    expectClientFile(relay.get("/web/" + path), path, bytes);
  }
  const std::string etag = quotedSha256(onDisk.at("app.js"));
  // A matching ETag saves the body but is still sent back with the 304, while a stale one gets the
  // full 200.
  auto same = call(relay, "GET", "/app.js", {{"If-None-Match", etag}});
  EXPECT_EQ(same.status, 304);
  EXPECT_EQ(same.body, "");
  EXPECT_EQ(same.header("ETag").value_or(""), etag);
  EXPECT_EQ(call(relay, "GET", "/app.js", {{"If-None-Match", "\"older\""}}).status, 200);
  auto head = call(relay, "HEAD", "/web/");
  EXPECT_EQ(head.status, 200);
  // HEAD announces the length GET would have, although no body follows.
  EXPECT_EQ(head.contentLength, onDisk.at("index.html").size());
  EXPECT_EQ(head.body, "");
  EXPECT_EQ(call(relay, "POST", "/app.js").status, 405);
  EXPECT_EQ(call(relay, "DELETE", "/").status, 405);
}

TEST(WebClient, OtherPathsAreNotTheClients) {
  RelayFixture relay{tunnelDomain()};
  auto h = relay.registerHost("desk-pc");
  // Only one leading "/web/" is cut off, so "/web/web/" looks for "web/", and "/web" without its
  // last slash looks for a file called "web". Neither exists.
  for (const char* target : {"/nope.js", "/web/nope.js", "/README.md", "/web/README.md", "/web", "/web/web/",
                             "/app/", "/lib/", "/../app.js"})
    EXPECT_EQ(relay.get(target).status, 404) << target;
  // The phones' road to a host is routed as before, even for names of the client's files.
  for (const std::string& target :
       std::vector<std::string>{"/h/" + h.hostId + "/", "/h/" + h.hostId + "/app.js", "/h/nohost/index.html"}) {
    // A 401 without the client's policy header shows that the host route answered, not the web
    // client.
    auto r = relay.get(target);
    EXPECT_EQ(r.status, 401) << target;
    EXPECT_FALSE(r.header("Content-Security-Policy")) << target;
  }
  // The API keeps its own answer: a failed login gives 401, not the 405 that client files give to
  // POST.
  EXPECT_EQ(relay.post("/api/account/login", R"({"account":"nobody","password":"x"})").status, 401);
}

TEST(WebClient, AFolderIsReadOnEveryRequestAndNeverLeft) {
  host::test::TempFolder root;
  const std::string web = root.path() + "/web";
  root.makeDirs("web/lib");
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // next request. Binary mode keeps them exact for the ETag.
  auto write = [](const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; };
  write(web + "/index.html", "<p>one</p>");
  write(web + "/lib/fit.js", "export {};\n");
  write(web + "/README.md", "notes");
  write(web + "/.draft.js", "draft");
  write(web + "/lib/fit.js~", "backup");
  // The file really exists one level above the served folder, so a 404 for the paths that climb
  // out means they were refused, not that nothing was there.
  write(root.path() + "/secret.txt", "secret");
  RelayFixture relay{tunnelDomain(web)};

  expectClientFile(relay.get("/"), "index.html", "<p>one</p>");
  write(web + "/index.html", "<p>two, longer</p>");
  expectClientFile(relay.get("/web/"), "index.html", "<p>two, longer</p>");
  expectClientFile(relay.get("/lib/fit.js"), "lib/fit.js", "export {};\n");
  expectClientFile(relay.get("/web/lib/fit.js"), "lib/fit.js", "export {};\n");
  // The ETag follows the edited text, so the tag of the first version no longer gives a 304.
  const std::string etag = quotedSha256("<p>two, longer</p>");
  EXPECT_EQ(call(relay, "GET", "/", {{"If-None-Match", etag}}).status, 304);
  EXPECT_EQ(call(relay, "GET", "/", {{"If-None-Match", quotedSha256("<p>one</p>")}}).status, 200);
  EXPECT_EQ(call(relay, "PUT", "/lib/fit.js").status, 405);

  // The carried copy is not served beside the folder, nor anything outside it or not the client's.
  for (const char* target : {"/app.js", "/README.md", "/.draft.js", "/lib/fit.js~", "/lib", "/lib/", "/lib//fit.js",
                             "/../secret.txt", "/web/../secret.txt", "/lib/../../secret.txt", "/%2e%2e/secret.txt",
                             "/web/%2E%2E/secret.txt", "/lib%2f..%2f..%2fsecret.txt", "/..%5csecret.txt",
                             "/lib/..%5c..%5csecret.txt", "/%00index.html"})
    EXPECT_EQ(rawStatus(relay, target), 404) << target;
}

}  // namespace
}  // namespace relay::test
