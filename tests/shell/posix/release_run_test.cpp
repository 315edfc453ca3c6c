// The release program run as a new user would run it: the built host copied under the release name into a
// download folder, with data, config and temporary folders of its own. It installs itself, hands over to the
// installed copy, is taken over by a second start, and uninstalls itself.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/strings.h"
#include "net/http_client.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/system.h"
#include "shell/embedded.h"
#include "test_folder.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::joinPath;

// The installed copy listens on the default address: the program hands over without arguments.
const std::string kLogin = "http://127.0.0.1:8790/api/login";

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

// The processes whose program file passes the test (its path as /proc shows it: " (deleted)" after a file
// that is gone).
std::vector<int> processesWhere(const std::function<bool(const std::string& exe)>& test) {
  std::vector<int> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code gone;
    auto exe = fs::read_symlink(entry.path() / "exe", gone);
    if (!gone && test(exe.string())) out.push_back(std::stoi(name));
  }
  return out;
}

// Every process run from a file in folder, the ADB server of the installed tools among them.
std::vector<int> processesUnder(const std::string& folder) {
  return processesWhere([&](const std::string& exe) { return startsWith(exe, folder + "/"); });
}

std::vector<int> copiesOf(const std::string& program) {
  return processesWhere([&](const std::string& exe) { return exe == program || exe == program + " (deleted)"; });
}

bool loginAnswers() {
  net::HttpCall call;
  call.url = kLogin;
  call.timeout = 2s;
  auto reply = net::httpDo(call);
  return reply.ok() && reply.value.status == 200 && startsWith(reply.value.body, R"({"ok":true)");
}

class ReleaseRun : public ::testing::Test {
 protected:
  void SetUp() override {
    net::HttpCall probe;
    probe.url = kLogin;
    probe.timeout = 2s;
    if (net::httpDo(probe).ok()) GTEST_SKIP() << "127.0.0.1:8790 is taken; the installed program listens there";
    for (const char* dir : {"dl", "d", "c", "tmp"}) t_.makeDirs(dir);
    const std::string built = joinPath(platform::dirName(platform::dirName(platform::executablePath().value)), "host");
    download_ = joinPath(t_.path(), "dl/Corvane");
    // Without its debugging sections: the program copies itself twice, and they are most of its size.
    auto stripped = platform::runProcess({.program = "strip", .args = {"--strip-debug", "-o", download_, built}}, 60s);
    ASSERT_TRUE(stripped.ok() && stripped.value.exitStatus == 0) << stripped.err.text() << stripped.value.out;
  }

  // Whatever this test started and left running ends: copies of the program and the ADB server of its tools.
  void TearDown() override {
    for (int pid : processesUnder(t_.path())) ::kill(pid, SIGKILL);
  }

  std::string dir(const std::string& relative) const { return joinPath(t_.path(), relative); }

  // Runs the program with the test's folders; gives its exit status, its output in output_.
  int run(const std::string& program, const std::vector<std::string>& args = {}) {
    platform::ProcessSpec cmd;
    cmd.program = "/usr/bin/env";
    cmd.args = {"-u", "DISPLAY", "XDG_DATA_HOME=" + dir("d"), "XDG_CONFIG_HOME=" + dir("c"), "TMPDIR=" + dir("tmp"),
                 "CORVANE_NO_KEEPAWAKE=1", program};
    cmd.args.insert(cmd.args.end(), args.begin(), args.end());
    auto done = platform::runProcess(cmd, 60s);
    EXPECT_TRUE(done.ok()) << done.err.text();
    output_ = done.value.out;
    return done.ok() && !done.value.timedOut ? done.value.exitStatus : -1;
  }

  test::TempFolder t_;
  std::string download_;
  std::string output_;
};

TEST_F(ReleaseRun, InstallsMigratesIsTakenOverAndUninstalls) {
  // The former product's settings and tools.
  t_.makeDirs("d/harbolt/tool");
  const std::string relayJson = R"({"relay":"http://127.0.0.1:1","hostId":"h1","secret":"s1"})";
  platform::writeFile(dir("d/harbolt/relay.json"), relayJson);
  platform::writeFile(dir("d/harbolt/wowdirs.json"), "[]");
  platform::writeFile(dir("d/harbolt/tool/cloudflared"), "former tool");

  ASSERT_EQ(run(download_), 0) << output_;
  EXPECT_TRUE(contains(output_, "已從舊資料夾 Harbolt 搬設定到 Corvane")) << output_;
  const std::string installed = dir("d/corvane/Corvane");
  EXPECT_TRUE(platform::readFile(installed).value == platform::readFile(download_).value);
  ASSERT_TRUE(eventually(loginAnswers)) << "the installed copy does not serve";
  // One copy (a child being started shows the program's file for a moment, too).
  std::vector<int> first;
  ASSERT_TRUE(eventually([&] { return (first = copiesOf(installed)).size() == 1; })) << first.size() << " copies";

  for (const auto& name : embeddedNames())
    EXPECT_TRUE(platform::readFile(joinPath(dir("d/corvane/tool"), name)).value == *embeddedFile(name)) << name;
  EXPECT_TRUE(contains(platform::readFile(dir("c/autostart/corvane.desktop")).value, "\nExec=\"" + installed + "\"\n"));
  EXPECT_EQ(platform::readFile(dir("d/corvane/relay.json")).value, relayJson);
  EXPECT_EQ(platform::readFile(dir("d/corvane/wowdirs.json")).value, "[]");
  EXPECT_EQ(platform::readFile(dir("d/corvane/tool/cloudflared")).value, "former tool");
  const std::string log = dir("d/corvane/corvane.log");
  const std::string started = std::string("啟動 版本 0.6.17 管理員權限=") + (::geteuid() == 0 ? "true" : "false");
  EXPECT_TRUE(eventually([&] { return contains(platform::readFile(log).value, started); }, 5s));
  // The former folder goes a few seconds after the start.
  EXPECT_TRUE(eventually([&] { return contains(platform::readFile(log).value, "舊資料夾 Harbolt 已刪除"); }));
  EXPECT_FALSE(fs::exists(dir("d/harbolt")));

  // A second start ends the running copy and takes over.
  ASSERT_EQ(run(download_), 0) << output_;
  EXPECT_TRUE(eventually([&] {
    auto now = copiesOf(installed);
    return now.size() == 1 && now != first;
  })) << "the first copy still runs, or no new one does";
  EXPECT_TRUE(eventually(loginAnswers)) << "the new copy does not serve";

  // The uninstall ends the copy and removes what the install made, but nothing behind a link.
  t_.makeDirs("outside");
  platform::writeFile(dir("outside/keep"), "k");
  fs::create_directory_symlink(dir("outside"), dir("d/corvane/linked"));
  EXPECT_EQ(run(installed, {"-uninstall", "-uninstall-confirmed"}), 0) << output_;
  EXPECT_TRUE(eventually([&] { return !fs::exists(dir("d/corvane")) && processesUnder(t_.path()).empty(); }))
      << "left: the folder " << fs::exists(dir("d/corvane")) << ", processes " << processesUnder(t_.path()).size();
  EXPECT_FALSE(fs::exists(dir("c/autostart/corvane.desktop")));
  EXPECT_FALSE(fs::exists(dir("tmp/Corvane_uninstall")));
  EXPECT_EQ(platform::readFile(dir("outside/keep")).value, "k");
  EXPECT_FALSE(loginAnswers());
}

}  // namespace
}  // namespace host
