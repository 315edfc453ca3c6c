#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "base/json.h"
#include "base/queue.h"
#include "crypto/sha256.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "net/websocket.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/system.h"
#include "relay/manage_page.h"
#include "relay/phones.h"
#include "relay/quick_tunnel.h"
#include "relay/relay_state.h"
#include "relay/relay_times.h"
#include "support/cloudflared_standin.h"
#include "support/control_end.h"
#include "support/log_capture.h"
#include "support/pid_probe.h"
#include "support/test_folder.h"
#include "support/under_wine.h"
#ifdef _WIN32
#include <windows.h>
#else
#include "support/posix/test_ca.h"
#include "support/posix/tls_proxy.h"
#endif

namespace host {
namespace {

using namespace std::chrono_literals;

// Texts the loop logs, matched character for character. Those ending in a colon and a space are
// prefixes, with a URL or an error after them.
const std::string kFound = "台灣機房通道： ";
// The 10 seconds are fixed wording: the line reads the same here, where the wait is cut to 400 ms.
const std::string kEnded = "通道結束，10 秒後重開";
const std::string kDownloading = "沒有 cloudflared，下載中（Cloudflare 官方，約 55MB）…";
const std::string kDownloadFailed = "下載 cloudflared 失敗，畫面會走中繼（較慢），10 分鐘後再試： ";
const std::string kStartFailed = "cloudflared 啟動失敗： ";

using test::ControlEnd;

// The "url" of the next message, which must be a quick tunnel URL message; nothing when none came.
std::optional<std::string> nextURL(ControlEnd& ctl, std::chrono::milliseconds limit = 15s) {
  auto text = ctl.next(limit);
  if (!text) return std::nullopt;
  auto msg = jsonRead(*text);
  // A message of another kind fails the test but does not end it, since this helper returns a
  // value.
  EXPECT_TRUE(msg.ok() && msg.value.value("t", "") == "url") << *text;
  if (!msg.ok()) return std::nullopt;
  return msg.value.value("url", "<none>");
}

// Serves the client for download: "/client" the stand-in's bytes, anything else 404; notes when each
// request came. Behind TLS with the test CA on Linux (the release comes over https).
class DownloadServer {
 public:
  DownloadServer() : body_(platform::readFile(test::cloudflaredStandin()).value) {
#ifndef _WIN32
    platform::setEnv("SSL_CERT_FILE", test::testCertificates().caFile);
#endif
  }
  std::string url(const std::string& path) const {
#ifdef _WIN32
    return plain_.url(path);
#else
    // The name has to be localhost, because that is the certificate the proxy presents.
    return "https://localhost:" + std::to_string(tls_.port()) + path;
#endif
  }
  const std::string& body() const { return body_; }
  std::string digest() const { return crypto::toHex(crypto::sha256(body_).value); }
  // Returns a copy taken under the lock, as the server's threads may add to the list meanwhile.
  std::vector<std::chrono::steady_clock::time_point> hits() {
    std::lock_guard lock(mu_);
    return hits_;
  }
  bool waitHits(size_t n, std::chrono::milliseconds limit = 15s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (hits().size() < n) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

 private:
  void serve(net::Response& w, net::Request& r) {
    {
      std::lock_guard lock(mu_);
      // Noted before the path is looked at, so a request answered with 404 counts as well; the
      // retry test measures between such requests.
      hits_.push_back(std::chrono::steady_clock::now());
    }
    if (r.path() != "/client") return net::replyText(w, 404, "404 page not found");
    net::reply(w, 200, "application/octet-stream", body_);
  }

  std::string body_;
  std::mutex mu_;
  std::vector<std::chrono::steady_clock::time_point> hits_;
  // Declared after the body, the mutex and the list, because serve() uses all three as soon as a
  // request comes in. The TLS proxy follows, since it needs this server's port; destruction runs
  // the other way round.
  net::TestServer plain_{[this](net::Response& w, net::Request& r) { serve(w, r); }};
#ifndef _WIN32
  test::TlsProxy tls_{plain_.port(), test::testCertificates().localhost.cert,
                      test::testCertificates().localhost.key};
#endif
};

class QuickTunnel : public ::testing::Test {
 protected:
  void SetUp() override {
    savedTimes_ = relayTimes();
    // Waits short enough for a test. The checks compare with relayTimes() and not with literals,
    // so these numbers can change without touching them.
    relayTimes().tunnelRestart = 400ms;
    relayTimes().startRetry = 300ms;
    relayTimes().downloadRetry = 500ms;
    folder_.makeDirs("tools");
    tools_ = platform::joinPath(folder_.path(), "tools");
    client_ = platform::joinPath(tools_, std::string("cloudflared") + platform::exeSuffix);
    record_ = platform::joinPath(folder_.path(), "runs.jsonl");
    // Set in this process and inherited by each client that is started; every run adds its
    // arguments, URL and the like to this file.
    setStandin("CF_STANDIN_RECORD", record_);
    setQuickURL("");
  }
  void TearDown() override {
    // First, because the loop's thread still uses the waits and the URL that are restored below.
    stopLoop();
    for (const char* name : {"CF_STANDIN_RECORD", "CF_STANDIN_URL_REPEAT", "CF_STANDIN_EXIT_MS", "CF_STANDIN_LONG_LINE"})
      platform::setEnv(name, "");
    relayTimes() = savedTimes_;
    setQuickURL("");
  }

  static void setStandin(const char* name, const std::string& value) { platform::setEnv(name, value); }
  static void setQuickURL(const std::string& url) {
    // The loop's thread changes quickURL while a test looks at it, so both helpers take phoneMu.
    std::lock_guard lock(phoneMu);
    quickURL = url;
  }
  static std::string currentURL() {
    std::lock_guard lock(phoneMu);
    return quickURL;
  }

  void installClient(const std::string& to) const {
    std::filesystem::copy_file(std::filesystem::u8path(test::cloudflaredStandin()), std::filesystem::u8path(to),
                               std::filesystem::copy_options::overwrite_existing);
  }

  // The defaults suit a test that has installed the client itself and needs no download.
  quickTunnelSetup setup(const std::string& downloadURL = "", const std::string& digest = "") {
    quickTunnelSetup s;
    s.relay = "https://relay.test";
    s.tools = tools_;
    s.listen = "127.0.0.1:" + std::to_string(origin_.port());
    s.release = {"2026.11.1", downloadURL, digest};
    // The same context object as stop_, so cancelling that ends the loop. A test that replaces
    // stop_ must do so before it calls this.
    s.stop = stop_;
    return s;
  }
  void startLoop(const quickTunnelSetup& s) {
    // The setup is copied into the thread, as the caller's is often a temporary.
    loop_ = std::thread([s] { quickTunnelLoop(s); });
  }
  // Can be called twice: a test may stop the loop itself, and TearDown then finds nothing left to
  // join.
  void stopLoop() {
    stop_->cancel();
    if (loop_.joinable()) loop_.join();
  }
  std::vector<std::string> toolFiles() const {
    std::vector<std::string> names;
    for (const auto& e : platform::listDir(tools_).value) names.push_back(e.name);
    return names;
  }

  test::TempFolder folder_;
  std::string tools_, client_, record_;
  test::LogCapture log_;
  ControlEnd relay_;
  // Where the tunnel leads: answers with the edge's headers it received.
  net::TestServer origin_{[](net::Response& w, net::Request& r) {
    net::replyText(w, 200, r.header("Cf-Connecting-Ip").value_or("-") + " " + r.header("Cf-Ray").value_or("-"));
  }};
  ContextPtr stop_ = Context::withCancel(Context::background());
  std::thread loop_;
  relayTiming savedTimes_;
};

TEST_F(QuickTunnel, URLSentOnceWithdrawnAtTheEndAndRenewedAfterTheWait) {
  installClient(client_);
  // Each run prints its URL three times. Were each line passed on, the second message would be the
  // URL again and not the empty one expected below.
  setStandin("CF_STANDIN_URL_REPEAT", "3");
  setStandin("CF_STANDIN_EXIT_MS", "300");
  startLoop(setup());

  auto first = nextURL(relay_);
  ASSERT_TRUE(first && !first->empty());
  // The three banner lines and the client's end come in this order: the end proves all lines were read.
  auto withdrawn = nextURL(relay_);
  auto withdrawnAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(withdrawn);
  EXPECT_EQ(*withdrawn, "");
  auto second = nextURL(relay_);
  auto secondAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(second && !second->empty());
  EXPECT_NE(*second, *first);
  // Only a lower bound: starting the second client adds a time that depends on the machine.
  EXPECT_GE(secondAt - withdrawnAt, relayTimes().tunnelRestart);

  auto runs = test::waitCloudflaredRuns(record_, 2);
  ASSERT_GE(runs.size(), 2u);
  const std::vector<std::string> args = {"tunnel", "--no-autoupdate", "--url",
                                         "http://127.0.0.1:" + std::to_string(origin_.port())};
  EXPECT_EQ(runs[0].args, args);
  EXPECT_EQ(runs[1].args, args);
  EXPECT_EQ(runs[0].url, *first);
  EXPECT_EQ(runs[1].url, *second);
  EXPECT_EQ(currentURL(), *second);
  EXPECT_EQ(log_.count(kFound + *first), 1u);
  EXPECT_EQ(log_.count(kFound + *second), 1u);
  // At least one, as the second client is also set to exit after 300 ms and may have ended by now.
  EXPECT_GE(log_.count(kEnded), 1u);
}

TEST_F(QuickTunnel, OverlongLineIsSkippedNotTakenAsTheEnd) {
  installClient(client_);
  // 70 KiB, ending in something that looks like a URL.
  setStandin("CF_STANDIN_LONG_LINE", std::to_string(70 * 1024));
  startLoop(setup());
  auto url = nextURL(relay_);
  ASSERT_TRUE(url);
  auto runs = test::waitCloudflaredRuns(record_, 1);
  ASSERT_EQ(runs.size(), 1u);
  // The URL must be the one the client recorded, not the lookalike at the end of the long line.
  EXPECT_EQ(*url, runs[0].url);
  // A reader that gave up at the long line would have taken the client for ended and logged this.
  EXPECT_TRUE(log_.starting(kEnded).empty());
}

TEST_F(QuickTunnel, PhonesReachTheHostThroughTheEdgeWithItsHeaders) {
  installClient(client_);
  startLoop(setup());
  // The message shows the client is up; before it there may be no port to call.
  ASSERT_TRUE(nextURL(relay_));
  auto runs = test::waitCloudflaredRuns(record_, 1);
  ASSERT_EQ(runs.size(), 1u);
  net::HttpCall call;
  call.url = "http://127.0.0.1:" + std::to_string(runs[0].port) + "/api/list";
  call.headers = {{"Cf-Connecting-Ip", "10.0.0.1"}};  // the edge's own value replaces a phone's
  call.timeout = 10s;
  auto reply = net::httpDo(call);
  ASSERT_FALSE(reply.err) << reply.err.text();
  EXPECT_EQ(reply.value.status, 200);
  EXPECT_EQ(reply.value.body.substr(0, 12), "203.0.113.7 ");
  // The origin writes "-" for a missing header, which would make 12 + 1 = 13 characters; more than
  // 13 means a real Cf-Ray arrived.
  EXPECT_GT(reply.value.body.size(), 13u);
}

TEST_F(QuickTunnel, StrayClientOfTheSameFileIsEndedBeforeTheStart) {
  installClient(client_);
  folder_.makeDirs("elsewhere");
  // Same file name in another folder: strays must be told apart by full path, not by name.
  std::string otherFile = platform::joinPath(platform::joinPath(folder_.path(), "elsewhere"),
                                             std::string("cloudflared") + platform::exeSuffix);
  installClient(otherFile);
  platform::ProcessSpec cmd{client_, {"tunnel", "--url", "http://127.0.0.1:1"}};
  cmd.output = platform::OutputMode::Discard;
  auto stray = platform::startProcess(cmd);
  cmd.program = otherFile;
  auto other = platform::startProcess(cmd);
  ASSERT_TRUE(stray.ok() && other.ok());
  // Both must be running before the loop starts, or it could look for strays too early and find
  // none.
  ASSERT_EQ(test::waitCloudflaredRuns(record_, 2).size(), 2u);  // both are up

  startLoop(setup());
  ASSERT_TRUE(nextURL(relay_));
  // The loop's own client has already reported its URL, so the stray had to be gone by then.
  EXPECT_FALSE(test::processRunning(stray.value->pid()));
  EXPECT_TRUE(test::processRunning(other.value->pid()));
  // The loop leaves this one alone, so the test has to end it.
  other.value->kill();
  other.value->wait();
  stray.value->wait();
}

TEST_F(QuickTunnel, NoRelayMeansNoDownloadAndNoClient) {
  DownloadServer server;
  for (bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "client present" : "client missing");
    if (installed) installClient(client_);
    // A working URL and the right digest, so that the empty relay is the only reason left for not
    // downloading.
    auto s = setup(server.url("/client"), server.digest());
    s.relay = "";
    // Nobody cancels stop_ here: the loop has to return by itself.
    auto done = std::async(std::launch::async, [s] { quickTunnelLoop(s); });
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  }
  EXPECT_TRUE(server.hits().empty());
  EXPECT_TRUE(test::cloudflaredRuns(record_).empty());
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(QuickTunnel, FailedDownloadLeavesNothingAndIsTriedAgainAfterTheWait) {
  DownloadServer server;
  // As long as a real SHA-256 in hex, so it is refused by comparison and not for its length.
  const std::string wrong(64, '0');
  struct Case {
    const char* what;
    std::string path, digest, error;
  } cases[] = {
      {"status 404", "/missing", server.digest(), "HTTP 404"},
      {"wrong digest", "/client", wrong, "SHA-256 mismatch: got " + server.digest() + ", want " + wrong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A capture for this case alone, so failures logged by the case before do not count towards
    // the two awaited.
    test::LogCapture log;
    auto before = server.hits().size();
    // A cancelled context stays cancelled, and stopLoop() ended the last one; with it the next
    // loop would stop at once.
    stop_ = Context::withCancel(Context::background());
    startLoop(setup(server.url(c.path), c.digest));
    ASSERT_TRUE(log.waitFor(kDownloadFailed + c.error, 2)) << ::testing::PrintToString(log.lines());
    stopLoop();
    // Compared only after the loop has stopped, when no attempt is halfway between its two lines.
    EXPECT_EQ(log.count(kDownloading), log.count(kDownloadFailed + c.error));
    auto hits = server.hits();
    ASSERT_GE(hits.size(), before + 2);
    // The server's list runs on through both cases, so this case's first two requests are at
    // before and before + 1.
    EXPECT_GE(hits[before + 1] - hits[before], relayTimes().downloadRetry);
    EXPECT_TRUE(toolFiles().empty()) << ::testing::PrintToString(toolFiles());
  }
}

TEST_F(QuickTunnel, WithoutADigestNothingIsDownloadedAndThePageSaysSo) {
  DownloadServer server;
  auto done = std::async(std::launch::async, [s = setup(server.url("/client"), "")] { quickTunnelLoop(s); });
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready) << "the loop gives up at once";
  EXPECT_TRUE(server.hits().empty());
  EXPECT_EQ(log_.lines(), std::vector<std::string>{kQuickTunnelNoDigest});
  EXPECT_TRUE(toolFiles().empty());
  EXPECT_TRUE(quickTunnelOffInThisBuild());
  net::TestServer page{[](net::Response& w, net::Request& r) { handleManage(w, r); }};
  auto got = net::httpDo({.url = page.url("/local/manage")});
  ASSERT_TRUE(got.ok());
  EXPECT_NE(got.value.body.find("快速通道：這個版本沒有"), std::string::npos) << got.value.body;

  // A client put there by hand (or by a build with a digest) runs, and the note goes.
  installClient(client_);
  // Cancelled beforehand, so the direct call below returns instead of holding the test's thread
  // while a tunnel runs.
  stop_->cancel();
  quickTunnelLoop(setup());
  EXPECT_FALSE(quickTunnelOffInThisBuild());
}

TEST_F(QuickTunnel, DownloadedClientWithTheRightDigestRuns) {
  DownloadServer server;
  std::string digest = server.digest();
  for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));  // as published
  startLoop(setup(server.url("/client"), digest));
  // A longer limit than usual, since the download comes before the client's start.
  auto url = nextURL(relay_, 60s);
  ASSERT_TRUE(url && !url->empty());
  EXPECT_EQ(log_.count(kDownloading), 1u);
  EXPECT_TRUE(log_.starting(kDownloadFailed).empty());
  EXPECT_EQ(platform::readFile(client_).value, server.body());
  // The client is the only file left, so nothing temporary from the download remains beside it.
  EXPECT_EQ(toolFiles(), std::vector<std::string>{platform::baseName(client_)});
  EXPECT_EQ(server.hits().size(), 1u);
}

TEST_F(QuickTunnel, ClientThatCannotStartIsTriedAgainAfterTheWait) {
  // A file by that name that is no program at all.
  ASSERT_FALSE(platform::writeFile(client_, "not a program\n"));
  // With the execute bit set, the start fails over the content and not over permissions.
  ASSERT_FALSE(platform::markExecutable(client_));
  startLoop(setup());
  ASSERT_TRUE(log_.waitForStart(kStartFailed, 2));
  auto failures = log_.starting(kStartFailed);
  // Longer than the prefix means the system's reason was logged too.
  EXPECT_GT(failures[0].size(), kStartFailed.size());
  EXPECT_TRUE(log_.starting(kEnded).empty());
  // No URL was ever announced, so there is nothing to withdraw and no message may be sent.
  EXPECT_EQ(relay_.waiting(), 0u);
}

#ifdef _WIN32
TEST_F(QuickTunnel, ClientRunsInTheHostsJob) {
  BOOL selfInJob = FALSE;
  // A null job handle asks whether the process is in any job at all, not in a particular one.
  IsProcessInJob(GetCurrentProcess(), nullptr, &selfInJob);
  if (selfInJob) GTEST_SKIP() << "the test process runs in a job already; its children would be in it anyway";
  installClient(client_);
  startLoop(setup());
  ASSERT_TRUE(nextURL(relay_));
  auto runs = test::waitCloudflaredRuns(record_, 1);
  ASSERT_EQ(runs.size(), 1u);
  HANDLE client = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                              static_cast<DWORD>(runs[0].pid));
  ASSERT_NE(client, nullptr);
  BOOL inJob = FALSE;
  // The answer and the call's success are kept apart, so that a call that failed is not read as
  // "not in a job".
  BOOL answered = IsProcessInJob(client, nullptr, &inJob);
  if (!answered && test::runningUnderWine()) {
    CloseHandle(client);
    GTEST_SKIP() << "wine's IsProcessInJob gives no answer for another process; EndWithHost.TiedChildEndsWithItsParent "
                    "checks what the job does";
  }
  EXPECT_TRUE(answered);
  EXPECT_TRUE(inJob);
  CloseHandle(client);
}
#endif

}  // namespace
}  // namespace host
