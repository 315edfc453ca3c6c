/*
 * Checks requests whose body is read from a file: a local server echoes the method and the body it
 * received, also behind redirects, and the reply is compared with the file's content. A file that
 * cannot be opened has to fail the call.
 */
#include <gtest/gtest.h>

#include "base/strings.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "platform/system.h"
#include "support/http_test_routes.h"
#include "support/test_folder.h"

namespace host::net {
namespace {

using namespace std::chrono_literals;

// A request body sent from a file: the same bytes reach the server as from memory, a redirect that repeats
// the body repeats the file, one that drops it drops the file.
TEST(HttpBodyFile, SendsTheFileAsTheBody) {
  TestServer server([](Response& w, Request& r) { test::serveTestRoute(w, r); });
  test::TempFolder dir;
  const std::string path = platform::joinPath(dir.path(), "body.bin");
  // The extra 321 bytes keep the length from being a multiple of the block, so a short last piece
  // is covered too.
  const std::string content = test::PatternBody().whole(5 * test::PatternBody::kBlock + 321);
  ASSERT_FALSE(platform::writeFile(path, content));
  const std::string empty = platform::joinPath(dir.path(), "empty.bin");
  ASSERT_FALSE(platform::writeFile(empty, ""));

  // The echo is the method, a space and the body. 307 and 308 repeat the POST with the file, while
  // 303 turns it into a GET, which leaves "GET " with nothing after it.
  struct Case {
    std::string target;
    std::string file;
    std::string want;
  } cases[] = {
      {"/echo", path, "POST " + content},
      {"/to?code=307&url=%2Fecho", path, "POST " + content},
      {"/to?code=308&url=%2Fecho", path, "POST " + content},
      {"/to?code=303&url=%2Fecho", path, "GET "},
      {"/echo", empty, "POST "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " " + platform::baseName(c.file));
    HttpCall call;
    call.method = "POST";
    call.url = server.url(c.target);
    // Only the path is given and body stays empty, so the content can reach the server only from
    // the file.
    call.bodyFile = c.file;
    call.headers["Content-Type"] = "application/octet-stream";
    call.timeout = 20s;
    auto reply = httpDo(call);
    ASSERT_TRUE(reply.ok()) << reply.err.text();
    EXPECT_EQ(reply.value.status, 200);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not the whole content.
    EXPECT_TRUE(reply.value.body == c.want) << reply.value.body.size() << " bytes";
  }
}

TEST(HttpBodyFile, AMissingFileFailsTheCall) {
  TestServer server([](Response& w, Request& r) { test::serveTestRoute(w, r); });
  test::TempFolder dir;
  HttpCall call;
  call.method = "POST";
  call.url = server.url("/echo");
  call.bodyFile = platform::joinPath(dir.path(), "gone.bin");
  call.timeout = 20s;
  auto reply = httpDo(call);
  ASSERT_FALSE(reply.ok());
  // The message has to say that the body was the trouble, so that it is not taken for a network
  // error.
  EXPECT_TRUE(contains(reply.err.text(), "body")) << reply.err.text();
}

}  // namespace
}  // namespace host::net
