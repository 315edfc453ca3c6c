#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/routes.h"
#include "log_capture.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "recorder.h"
#include "shell/reboot.h"
#include "shell/shell_settings.h"

namespace host {
namespace {

using namespace std::chrono_literals;

class RebootTest : public ::testing::Test {
 protected:
  void SetUp() override { shellSettings().rebootWait = 400ms; }
  void TearDown() override { shellSettings().rebootWait = 15s; }

  // Only a failed transfer fails the test here; a refusal comes back as a reply for the caller to
  // check. An empty origin sends no Origin header at all.
  net::HttpReply call(const std::string& method, const std::string& body, const std::string& origin = "") {
    net::HttpCall c;
    c.method = method;
    c.url = server_.url("/api/reboot");
    c.body = body;
    if (!origin.empty()) c.headers["Origin"] = origin;
    auto r = net::httpDo(c);
    EXPECT_TRUE(r.ok()) << r.err.text();
    return r.value;
  }

  // Declared before the server, so it is set up first and torn down last: no request can be
  // handled without the recorder in place.
  test::RecorderFolder rec_;
  net::TestServer server_{handleReboot};
};

TEST_F(RebootTest, GetTellsWhetherTheSystemLogsOnByItself) {
  auto r = call("GET", "");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type").value_or(""), "application/json");
  // The expected text asks autoLoginOn() as well, so the test holds on machines with either
  // setting.
  EXPECT_EQ(r.body, std::string(R"({"ok":true,"supported":true,"autoLogin":)") + (autoLoginOn() ? "true" : "false") + "}");
  EXPECT_TRUE(rec_.calls().empty());
}

TEST_F(RebootTest, AConfirmedPostSchedulesTheRestart) {
  test::LogCapture log;
  auto r = call("POST", R"({"confirm":"REBOOT","other":1})");
  EXPECT_EQ(r.body, R"({"ok":true,"msg":"15 秒後重新開機"})");
  EXPECT_TRUE(log.has("手機要求重新開機"));
#ifdef _WIN32
  // The system's shutdown program keeps the wait and shows the notice.
  auto calls = rec_.callsOf("shutdown");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, rebootArgs());
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"/r", "/t", "15", "/c", "Corvane 遠端：手機要求重新開機（15 秒後）"}));
#else
  // Linux's shutdown counts whole minutes: the host waits what the phone was told, then restarts at once.
  EXPECT_TRUE(rec_.callsOf("shutdown").empty()) << "the restart waits";
  for (int i = 0; i < 250 && rec_.callsOf("shutdown").empty(); ++i) std::this_thread::sleep_for(20ms);
  auto calls = rec_.callsOf("shutdown");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"-r", "now"}));
#endif
}

TEST_F(RebootTest, AnythingButTheExactWordFromAnAcceptedPageRunsNothing) {
  struct Case {
    const char* body;
    const char* origin;
  };
  // Wrong case, a trailing space, a number, broken JSON and an empty body all fail on the word;
  // the last case has the right word but a foreign origin.
  const Case cases[] = {
      {R"({"confirm":"reboot"})", ""},
      {R"({"confirm":"REBOOT "})", ""},
      {R"({"confirm":1})", ""},
      {"not json", ""},
      {"", ""},
      {R"({"confirm":"REBOOT"})", "https://evil.test"},
  };
  for (const auto& c : cases) {
    auto r = call("POST", c.body, c.origin);
    EXPECT_EQ(r.body, R"({"ok":false,"msg":"請確認"})") << c.body << " " << c.origin;
  }
  EXPECT_TRUE(rec_.calls().empty());
}

TEST_F(RebootTest, AFailingShutdownGivesAnErrorInValidJson) {
  rec_.exits(Json::array({{{"prog", "shutdown"}, {"code", 3}}}));
#ifdef _WIN32
  auto r = call("POST", R"({"confirm":"REBOOT"})");
  auto doc = jsonRead(r.body);
  ASSERT_TRUE(doc.ok()) << r.body;
  EXPECT_EQ(doc.value["ok"], false);
  EXPECT_EQ(doc.value["msg"], "重新開機失敗：exit status 3");
#else
  // The failure comes after the reply, so it is logged.
  test::LogCapture log;
  auto r = call("POST", R"({"confirm":"REBOOT"})");
  EXPECT_EQ(r.body, R"({"ok":true,"msg":"15 秒後重新開機"})");
  EXPECT_TRUE(log.waitFor("重新開機失敗：exit status 3", 1, 5s));
#endif

  // A program that cannot start: its path (backslashes on Windows) and quotes stay valid JSON.
  platform::removeFile(platform::joinPath(rec_.path(), std::string("shutdown") + platform::exeSuffix));
  r = call("POST", R"({"confirm":"REBOOT"})");
  auto missing = jsonRead(r.body);
  ASSERT_TRUE(missing.ok()) << r.body;
  EXPECT_EQ(missing.value["ok"], false);
  EXPECT_EQ(missing.value["msg"].get<std::string>().rfind("重新開機失敗：", 0), 0u);
}

TEST(RebootRoute, SitsBetweenPowerAndPush) {
  auto paths = buildRouteTable().paths();
  auto pos = [&](const char* p) { return std::find(paths.begin(), paths.end(), p) - paths.begin(); };
  // A missing route gets the position paths.size(). Without this check, it would seem to follow
  // "/api/power" if that were the last route.
  ASSERT_LT(pos("/api/reboot"), static_cast<long>(paths.size()));
  EXPECT_EQ(pos("/api/reboot"), pos("/api/power") + 1);
  EXPECT_EQ(pos("/api/push"), pos("/api/reboot") + 1);
}

}  // namespace
}  // namespace host
