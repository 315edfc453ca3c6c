/*
 * Runs the whole update check against a loopback server and a scratch executable. checkUpdate
 * reads the manifest, compares versions, downloads to a name beside the executable, checks the
 * digest, swaps the files, starts the new program and exits. Starting and exiting are replaced by
 * recorders, so a test can see how far the check went from the files, the log and the two lists.
 * The manifest has to be set before each check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/json.h"
#include "crypto/sha256.h"
#include "log_capture.h"
#include "net/server_fixture.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "shell/shell_settings.h"
#include "shell/update.h"
#include "test_folder.h"

namespace host {
namespace {

const std::string kNewBytes = "new executable bytes\n";
const std::string kOldBytes = "old executable bytes\n";

// A vendor API on loopback: "/version.json" answers the manifest the test sets, "/bin" the new executable.
class UpdateTest : public ::testing::Test {
 protected:
  UpdateTest()
      : server_([this](net::Response& w, net::Request& r) {
          if (r.path() == "/version.json") {
            // The request is answered on a server thread while the test's thread sets the
            // manifest, so both take the lock.
            std::lock_guard lock(mu_);
            return net::replyJson(w, manifest_);
          }
          if (r.path() == "/bin") {
            // Counts downloads, so a test can prove that none was even attempted.
            ++binRequests_;
            return net::reply(w, 200, "application/octet-stream", kNewBytes);
          }
          if (r.path() == "/stalling-bin") {  // half the executable, a silence, then the rest
            // Announcing the full 21 bytes makes the client wait for the rest after the first 8;
            // the flush sends those 8 before the silence begins.
            w.setHeader("Content-Length", std::to_string(kNewBytes.size()));
            // An error means the client has gone, so there is no point in waiting.
            if (w.write(kNewBytes.substr(0, 8)) || w.flush()) return;
            // Well above the 300 ms stall limit that the download test sets, so the client gives
            // up first.
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            w.write(kNewBytes.substr(8));
            return;
          }
          net::replyText(w, 404, "404 page not found");
        }) {}

  void SetUp() override {
    // The settings are shared by the whole process. TearDown puts them back, also because the
    // functions set below refer to this fixture.
    saved_ = shellSettings();
    exe_ = platform::joinPath(folder_.path(), "Corvane");
    platform::writeFile(exe_, kOldBytes);
    shellSettings().exePath = exe_;
    shellSettings().manifestBase = server_.url("");
    shellSettings().startExe = [this](const std::string& exe, const std::vector<std::string>& args) {
      started_.push_back({exe, args});
      // An empty Error means success, so the update goes on to its exit.
      return Error();
    };
    // Unlike a real exit, this returns, and the test can go on to check what was done.
    shellSettings().exitProcess = [this](int code) { exits_.push_back(code); };
  }
  void TearDown() override { shellSettings() = saved_; }

  void manifest(const std::string& version, const std::string& url, const std::string& sha) {
    std::lock_guard lock(mu_);
    manifest_ = Json{{"version", version}, {"url", url}, {"sha256", sha}}.dump();
  }
  static std::string digestOf(const std::string& bytes) { return crypto::toHex(crypto::sha256(bytes).value); }
  // Reads a file beside the executable by its suffix: "" is the program itself, ".old" the one it
  // replaced.
  std::string file(const std::string& suffix) const { return platform::readFile(exe_ + suffix).value; }
  bool exists(const std::string& suffix) const { return platform::fileExists(exe_ + suffix); }

  test::TempFolder folder_;
  net::TestServer server_;
  std::mutex mu_;
  std::string manifest_;
  std::atomic<int> binRequests_{0};
  std::string exe_;
  std::vector<std::pair<std::string, std::vector<std::string>>> started_;
  std::vector<int> exits_;
  ShellSettings saved_;
};

// The full path: the previous program stays as ".old", no download leftovers remain, and the new
// one is started once without arguments before the exit with 0.
TEST_F(UpdateTest, AVerifiedNewerVersionReplacesTheExecutableAndRestarts) {
  test::LogCapture log;
  manifest("0.6.18", server_.url("/bin"), digestOf(kNewBytes));
  checkUpdate();
  EXPECT_EQ(file(""), kNewBytes);
  EXPECT_EQ(file(".old"), kOldBytes);
  EXPECT_FALSE(exists(".new"));
  EXPECT_FALSE(exists(".new.part"));
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].first, exe_);
  EXPECT_TRUE(started_[0].second.empty());
  EXPECT_EQ(exits_, std::vector<int>{0});
  EXPECT_TRUE(log.has("有新版 0.6.18（目前 0.6.17），下載中…"));
  EXPECT_TRUE(log.has("已更新，重新啟動"));
}

TEST_F(UpdateTest, ADigestThatDoesNotMatchExactlyIsRefused) {
  std::string upper = digestOf(kNewBytes);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The right digest in capitals is refused because the comparison is exact. An empty digest must
  // not count as "nothing to check", and the third belongs to other bytes.
  for (const std::string& digest : {upper, std::string(), digestOf("other bytes")}) {
    SCOPED_TRACE(digest);
    test::LogCapture log;
    manifest("0.6.18", server_.url("/bin"), digest);
    checkUpdate();
    EXPECT_TRUE(log.has("新版檔案驗證失敗，不更新"));
    EXPECT_FALSE(exists(".new"));
    EXPECT_EQ(file(""), kOldBytes);
    EXPECT_TRUE(started_.empty());
    EXPECT_TRUE(exits_.empty());
  }
}

TEST_F(UpdateTest, TheSameOrAnOlderVersionDownloadsNothing) {
  // 0.6.9 is older because 9 is less than 17, although it sorts higher as text. The address and
  // digest are good, so only the version can stop the download.
  for (const char* version : {"0.6.17", "0.6.9", ""}) {
    test::LogCapture log;
    manifest(version, server_.url("/bin"), digestOf(kNewBytes));
    checkUpdate();
    EXPECT_TRUE(log.lines().empty()) << version;
  }
  // Checked after all three versions: none of them reached the download.
  EXPECT_EQ(binRequests_.load(), 0);
  EXPECT_EQ(file(""), kOldBytes);
}

TEST_F(UpdateTest, AFailedDownloadIsLoggedAndLeavesNoPart) {
  // Short enough to run out during the server's 1200 ms silence; the log line names this same
  // limit.
  shellSettings().downloadStall = std::chrono::milliseconds(300);
  struct Case {
    const char* path;
    const char* line;
  } cases[] = {
      {"/missing", "下載新版失敗： HTTP 404"},
      {"/stalling-bin", "下載新版失敗： stalled: nothing received for 300 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    test::LogCapture log;
    manifest("0.6.18", server_.url(c.path), digestOf(kNewBytes));
    checkUpdate();
    EXPECT_TRUE(log.has(c.line));
    EXPECT_FALSE(exists(".new.part"));
    EXPECT_FALSE(exists(".new"));
    EXPECT_EQ(file(""), kOldBytes);
    EXPECT_TRUE(started_.empty());
    EXPECT_TRUE(exits_.empty());
  }
}

TEST_F(UpdateTest, OnlyWebAddressesAreDownloaded) {
  test::LogCapture log;
  // Only http and https may be fetched; a file address would otherwise copy a local file beside
  // the executable.
  manifest("0.6.18", "file:///etc/passwd", digestOf(kNewBytes));
  checkUpdate();
  EXPECT_EQ(log.starting("下載新版失敗： ").size(), 1u);
  EXPECT_FALSE(exists(".new"));
}

TEST_F(UpdateTest, AnOldNameThatCannotBeFreedKeepsTheExecutable) {
  test::LogCapture log;
  // A folder with something in it occupies the ".old" name, so it cannot be cleared as a file
  // would be. The update must fail before the current executable is moved or lost.
  folder_.makeDirs("Corvane.old/inside");
  manifest("0.6.18", server_.url("/bin"), digestOf(kNewBytes));
  checkUpdate();
  EXPECT_EQ(log.starting("更新失敗： ").size(), 1u);
  EXPECT_EQ(file(""), kOldBytes);
  EXPECT_TRUE(started_.empty());
}

TEST_F(UpdateTest, AnUnreachableOrBrokenManifestIsSilent) {
  test::LogCapture log;
  {
    // The lock has to end with this block: the server takes it to answer checkUpdate, which would
    // otherwise wait for a reply that cannot come.
    std::lock_guard lock(mu_);
    manifest_ = "{not json";
  }
  checkUpdate();
  // Nothing is expected to listen on port 1, so the connection itself fails. Neither failure is
  // logged.
  shellSettings().manifestBase = "http://127.0.0.1:1";
  checkUpdate();
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace host
