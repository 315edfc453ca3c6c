/*
 * Checks how authMiddleware treats requests without a tunnel header: which Host, Origin, Referer
 * and Sec-Fetch-Site values pass, and that a refused request sends the relay nothing. Requests are
 * written as raw text, so a header can be malformed or absent. Where the platform allows it, a
 * client run as another user shows that the user behind a connection counts too.
 */
#include <gtest/gtest.h>

#include "platform/process.h"
#include "relay/guard_fixture.h"
#include "relay/host_header.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace host::test {
namespace {

using LocalGuardTest = GuardFixture;

// A page of another site must not reach the host, even through a name rebound to the loopback address.
TEST_F(LocalGuardTest, RefusesForeignHostsAndOrigins) {
  const std::string port = std::to_string(server_->port());
  struct Case {
    std::string headers;
    int status;
  };
  // Each row brings its own Host, as getWithHost adds none. The name must match as a whole,
  // ignoring case, so a loopback address as a mere prefix fails; the port may be absent but not
  // malformed. A missing Origin passes, while an empty one or "null" is refused. The app's own
  // Origin passes even when marked cross-site.
  const Case cases[] = {
      {"Host: evil.example\r\n", 403},
      {"Host: evil.example:" + port + "\r\n", 403},
      {"Host: 127.0.0.1.evil.example\r\n", 403},
      {"Host: localhost:" + port + "x\r\n", 403},
      {"", 403},  // no Host at all
      {"Host: 127.0.0.1:" + port + "\r\n", 200},
      {"Host: LOCALHOST:" + port + "\r\n", 200},
      {"Host: localhost\r\n", 200},
      {"Host: [::1]:" + port + "\r\n", 200},
      {"Host: 127.0.0.1\r\nOrigin: https://evil.example\r\n", 403},
      {"Host: 127.0.0.1\r\nOrigin: null\r\n", 403},
      {"Host: 127.0.0.1\r\nOrigin: \r\n", 403},
      {"Host: 127.0.0.1\r\nReferer: https://evil.example/page\r\n", 403},
      {"Host: 127.0.0.1\r\nSec-Fetch-Site: cross-site\r\n", 403},
      {"Host: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:" + port + "\r\n", 200},
      {"Host: 127.0.0.1\r\nOrigin: http://localhost:3000\r\n", 200},
      {"Host: 127.0.0.1\r\nOrigin: https://app.corvane.example\r\nSec-Fetch-Site: cross-site\r\n", 200},
      {"Host: 127.0.0.1\r\nReferer: http://localhost:8790/local/manage\r\n", 200},
      {"Host: 127.0.0.1\r\nSec-Fetch-Site: same-origin\r\n", 200},
      {"Host: 127.0.0.1\r\nSec-Fetch-Site: none\r\n", 200},
  };
  for (const auto& c : cases) {
    std::string reply = getWithHost("/api/list", c.headers);
    EXPECT_EQ(status(reply), c.status) << c.headers;
    if (c.status == 403) {
      EXPECT_EQ(body(reply), "forbidden\n") << c.headers;
      EXPECT_EQ(header(reply, "Content-Type"), "text/plain; charset=utf-8");
    }
  }
}

TEST(LocalHostHeader, TheListenHostCountsToo) {
  EXPECT_TRUE(localHostHeader("pc.lan:8790", "pc.lan"));
  // IPv6 listen hosts match with or without brackets on the second argument.
  EXPECT_TRUE(localHostHeader("[fd00::5]:8790", "fd00::5"));
  EXPECT_TRUE(localHostHeader("[fd00::5]", "[fd00::5]"));
  EXPECT_FALSE(localHostHeader("pc.lan:8790", ""));
  EXPECT_FALSE(localHostHeader("pc.lan:8790", "127.0.0.1"));
  // Malformed values are refused even where the name is local: an unclosed bracket, no name, or a
  // colon without a port.
  EXPECT_FALSE(localHostHeader("[::1", "127.0.0.1"));
  EXPECT_FALSE(localHostHeader(":8790", ""));
  EXPECT_FALSE(localHostHeader("localhost:", "127.0.0.1"));
}

TEST_F(LocalGuardTest, CrossSitePostsAskTheRelayNothing) {
  auto relay = attachRelay();
  std::string reply = get("/local/manage?unpairall=1", "Origin: https://evil.example\r\n", "POST");
  EXPECT_EQ(status(reply), 403);
  reply = get("/relay?newcode=1", "Sec-Fetch-Site: cross-site\r\n");
  EXPECT_EQ(status(reply), 403);
  // The socket keeps every text sent to it, so an empty list shows that neither refused request
  // got as far as its handler.
  EXPECT_TRUE(relay->sent().empty());

  // The same from the host's own page goes through.
  const std::string self = "Origin: http://127.0.0.1:" + std::to_string(server_->port()) + "\r\n";
  EXPECT_EQ(status(get("/local/manage?unpairall=1", self, "POST")), 303);
  // Comparing the whole list also shows that "newcode" left no message behind.
  EXPECT_EQ(relay->sent(), std::vector<std::string>{R"({"t":"unpairall"})"});
}

#ifndef _WIN32
// Another user's program on this PC is refused; ours passes. Switching users needs root.
TEST_F(LocalGuardTest, RefusesProgramsOfOtherUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  const std::string url = "http://127.0.0.1:" + std::to_string(server_->port()) + "/api/list";
  auto curl = [&](std::vector<std::string> prefix) {
    platform::ProcessSpec cmd;
    // The prefix is a copy, so the curl command can be appended to it. The first element then
    // becomes the program and the rest its arguments; with an empty prefix that is curl itself.
    prefix.insert(prefix.end(), {"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", url});
    cmd.program = prefix.front();
    cmd.args.assign(prefix.begin() + 1, prefix.end());
    // Keeps error text out of the output, which should hold the status code alone.
    cmd.output = platform::OutputMode::Separate;
    auto run = platform::runProcess(cmd, std::chrono::seconds(20));
    EXPECT_TRUE(run.ok()) << run.err.text();
    return run.value.out;
  };
  // Numeric ids need no account of that name. The second call keeps the test's own user, so only
  // the user differs between 403 and 200.
  EXPECT_EQ(curl({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}), "403");
  EXPECT_EQ(curl({}), "200");
}
#endif

}  // namespace
}  // namespace host::test
