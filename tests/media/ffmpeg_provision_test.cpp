/*
 * Runs ensureFFmpeg against a loopback HTTP server that serves made-up zip archives, and checks
 * what is fetched, refused, logged and left on disk. A test puts bodies into fake_.files, points
 * ffSources() at the server's URLs, calls ensureFFmpeg, then looks at the tool file, the log and
 * the request count. The tools folder, the source list and PATH belong to the whole process, so
 * SetUp saves them and TearDown puts them back; these tests must not run side by side in one
 * process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "core/options.h"
#include "crypto/sha256.h"
#include "log_capture.h"
#include "media/ffmpeg_provision.h"
#include "media/ffmpeg_sources.h"
#include "media/ffmpeg_tool.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "platform/system.h"
#include "test_folder.h"
#include "zip_writer.h"

namespace host::media {
namespace {

using namespace std::chrono_literals;

// The size must be above kFFmpegMinSize, or the unpacked file would count as missing. The
// multiplied index gives varied bytes, so a shifted or cut copy differs from the original when
// compared.
std::string toolBytes() {
  std::string s(kFFmpegMinSize + 100000, '\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 2654435761u) >> 13);
  return s;
}

std::string hexDigest(const std::string& data) { return crypto::toHex(crypto::sha256(data).value); }

// Serves archives by path; counts requests; optionally without length or slowly.
struct FakeDownloads {
  // Guards files while a request looks up its body. The tests fill the map without it, so they
  // must do that before a download starts.
  std::mutex mu;
  std::map<std::string, std::string> files;  // path -> body; absent: 404
  bool withLength = true;
  std::chrono::milliseconds pace{0};
  std::atomic<int> requests{0};

  void serve(net::Response& w, net::Request& r) {
    // Counted before the lookup, so 404 answers and requests for a published digest count too.
    ++requests;
    std::string body;
    {
      std::lock_guard lock(mu);
      auto it = files.find(r.path());
      if (it == files.end()) {
        net::replyText(w, 404, "404 page not found");
        return;
      }
      // Copied so that a slow send does not hold the lock.
      body = it->second;
    }
    // Without this header the client cannot work out a percentage.
    if (withLength) w.setHeader("Content-Length", std::to_string(body.size()));
    w.setHeader("Content-Type", "application/zip");
    w.writeHeader(200);
    // With no pace the body goes out in one write; an empty body makes the piece 0, but then the
    // loop below does not run at all.
    const size_t piece = pace.count() ? 65536 : body.size();
    for (size_t at = 0; at < body.size(); at += piece) {
      // A failed write means the client has gone, so the rest is dropped.
      if (w.write(std::string_view(body).substr(at, piece))) return;
      if (pace.count()) std::this_thread::sleep_for(pace);
    }
  }
};

class Provision : public ::testing::Test {
 protected:
  void SetUp() override {
    savedTools_ = options().tools;
    savedSources_ = ffSources();
    // Downloads land in a folder of this test's own, so every test starts without a tool.
    options().tools = tools_.path();
#ifndef _WIN32
    // No system ffmpeg: the download is the only way.
    savedPath_ = platform::getEnv("PATH").value_or("");
    platform::setEnv("PATH", emptyBin_.path());
#endif
  }
  void TearDown() override {
    // Runs before the members are destroyed, so the options stop naming the temporary folder
    // before it goes.
    options().tools = savedTools_;
    ffSources() = savedSources_;
#ifndef _WIN32
    platform::setEnv("PATH", savedPath_);
#endif
  }
  std::string file(const std::string& name) const { return platform::joinPath(tools_.path(), name); }
  // Replaces the source list with two entries, tried in this order. The third field, the URL of a
  // published digest, stays empty, so an empty digest here leaves that source with nothing to
  // verify against.
  void useSources(const std::string& digestA, const std::string& digestB) {
    ffSources() = {{server_.url("/a.zip"), digestA, ""}, {server_.url("/b.zip"), digestB, ""}};
  }

  // Must be declared before goodZip_, whose initialiser packs it.
  const std::string tool_ = toolBytes();
  const std::string goodZip_ = test::storedZip({{"ffmpeg-9.1-essentials_build/README.txt", "read me"},
                                                {"ffmpeg-9.1-essentials_build/bin/ffmpeg.exe", tool_}});
  // Must be declared before server_: members are destroyed in reverse order, so the server stops
  // and waits for its connections while the handler's fake_ still exists.
  FakeDownloads fake_;
  net::TestServer server_{[this](net::Response& w, net::Request& r) { fake_.serve(w, r); }};
  test::TempFolder tools_, emptyBin_;
  std::string savedTools_, savedPath_;
  std::vector<ffSource> savedSources_;
};

TEST_F(Provision, DownloadsVerifiesAndUnpacksTheTool) {
  fake_.files["/a.zip"] = goodZip_;
  useSources(hexDigest(goodZip_), "");
  test::LogCapture log;
  ASSERT_FALSE(ensureFFmpeg());
  EXPECT_EQ(platform::readFile(ffmpegToolFile()).value, tool_);
  EXPECT_EQ(ffmpegPath(), ffmpegToolFile());
  EXPECT_FALSE(platform::fileExists(file("ffmpeg-dl.zip")));
  EXPECT_FALSE(platform::fileExists(ffmpegToolFile() + ".part"));
  // -1 stands for no download running.
  EXPECT_EQ(ffDownloadProgress(), -1);
  EXPECT_TRUE(log.has("ffmpeg 下載完成"));
  EXPECT_FALSE(ffPrep().needed);
  // The second call finds the tool in place; the count of 1 covers both calls.
  ASSERT_FALSE(ensureFFmpeg());
  EXPECT_EQ(fake_.requests.load(), 1) << "a present tool is not fetched again";
}

TEST_F(Provision, AFailedSourceIsLoggedOnceAndTheNextOneUsed) {
  // /a.zip is left out of the map, so the first source answers 404 although its digest is right.
  fake_.files["/b.zip"] = goodZip_;
  useSources(hexDigest(goodZip_), hexDigest(goodZip_));
  test::LogCapture log;
  ASSERT_FALSE(ensureFFmpeg());
  auto failures = log.starting("下載 ffmpeg 失敗：");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("HTTP 404"), std::string::npos);
  EXPECT_EQ(platform::readFile(ffmpegToolFile()).value, tool_);
}

TEST_F(Provision, RefusedArchivesLeaveNothingBehind) {
  struct Case {
    std::string what;
    std::string zip;
    bool rightDigest;
    std::string error;
  } cases[] = {
      {"wrong digest", goodZip_, false, "檔案驗證失敗"},
      {"no tool inside", test::storedZip({{"x/bin/ffprobe.exe", tool_}}), true, "壓縮檔裡找不到 ffmpeg.exe"},
      {"a climbing name is no match", test::storedZip({{"x/../bin/ffmpeg.exe", tool_}}), true,
       "壓縮檔裡找不到 ffmpeg.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.files["/a.zip"] = c.zip;
    useSources(c.rightDigest ? hexDigest(c.zip) : hexDigest("other"), "");
    // Drops /b.zip, so the error returned is the one from the archive under test.
    ffSources().resize(1);
    Error err = ensureFFmpeg();
    EXPECT_EQ(err.text(), c.error);
    // Also keeps the cases apart: a tool left by one would let the next succeed without a
    // download.
    EXPECT_FALSE(platform::fileExists(ffmpegToolFile()));
    EXPECT_FALSE(platform::fileExists(file("ffmpeg-dl.zip")));
    EXPECT_FALSE(platform::fileExists(file("ffmpeg-dl.zip.part")));
    EXPECT_EQ(ffDownloadProgress(), -1);
  }
}

TEST_F(Provision, ASourceWithoutDigestIsNotEvenFetched) {
  fake_.files["/a.zip"] = goodZip_;
  // Neither source has a digest or a URL to get one from, so both are turned down before a request
  // is made.
  useSources("", "");
  EXPECT_EQ(ensureFFmpeg().text(), "檔案驗證失敗");
  EXPECT_EQ(fake_.requests.load(), 0);
}

TEST_F(Provision, AMovingSourceUsesThePublishedDigest) {
  fake_.files["/b.zip"] = goodZip_;
  // The digest is followed by a file name, as sha256sum prints it. The name differs from b.zip, so
  // it must not be compared.
  fake_.files["/b.zip.sha256"] = hexDigest(goodZip_) + "  ffmpeg-release-essentials.zip\n";
  ffSources() = {{server_.url("/b.zip"), "", server_.url("/b.zip.sha256")}};
  ASSERT_FALSE(ensureFFmpeg());
  EXPECT_EQ(platform::readFile(ffmpegToolFile()).value, tool_);
}

// Offline, the phone must learn that the network failed, not that an archive was bad: only a digest that
// does not match (or an answer that is no digest) is a verification failure.
TEST_F(Provision, APublishedDigestThatCannotBeFetchedIsNoVerificationFailure) {
  fake_.files["/b.zip"] = goodZip_;
  fake_.files["/junk.sha256"] = "<html>not a digest</html>";
  fake_.files["/other.sha256"] = hexDigest("other") + "\n";
  // Nothing is expected to listen on port 1, so the connection itself fails.
  const std::string offline = "http://127.0.0.1:1/b.zip.sha256";
  net::HttpCall probe;
  probe.url = offline;
  probe.timeout = 5s;
  // The text of a refused connection depends on the system, so it is taken from a real call
  // instead of being written out here.
  const std::string transportError = net::httpDo(probe).err.text();
  // An empty text would make the first case below expect success.
  ASSERT_FALSE(transportError.empty());
  struct Case {
    std::string digestUrl;
    std::string error;
  } cases[] = {
      {offline, transportError},
      {server_.url("/missing.sha256"), "HTTP 404"},
      {server_.url("/junk.sha256"), "檔案驗證失敗"},
      {server_.url("/other.sha256"), "檔案驗證失敗"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digestUrl);
    ffSources() = {{server_.url("/b.zip"), "", c.digestUrl}};
    test::LogCapture log;
    EXPECT_EQ(ensureFFmpeg().text(), c.error);
    EXPECT_TRUE(log.has("下載 ffmpeg 失敗： " + server_.url("/b.zip") + " " + c.error));
    EXPECT_FALSE(platform::fileExists(ffmpegToolFile()));
  }
}

TEST_F(Provision, ToolEntryNames) {
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"ffmpeg-9.1-essentials_build/bin/ffmpeg.exe", true},
      {"A/BIN/FFMPEG.EXE", true},
      {"x/../bin/ffmpeg.exe", false},
      {"../bin/ffmpeg.exe", false},
      {"/x/bin/ffmpeg.exe", false},
      {"\\x/bin/ffmpeg.exe", false},
      {"C:/x/bin/ffmpeg.exe", false},
      {"x\\..\\y/bin/ffmpeg.exe", false},
      {"bin/ffmpeg.exe", false},  // needs a folder before bin
      {"x/bin/ffmpeg.exe.txt", false},
  };
  // Case does not matter, but the name must be a relative path ending in bin/ffmpeg.exe below some
  // folder. A leading slash or backslash, a drive letter and a ".." between either kind of slash
  // all rule it out.
  for (const auto& c : cases) EXPECT_EQ(toolEntryName(c.name), c.ok) << c.name;
}

// The progress a waiting phone sees, sampled while a download runs.
std::vector<int> progressDuring(const std::function<void()>& run) {
  std::vector<int> seen;
  std::atomic<bool> done{false};
  std::thread t([&] {
    run();
    done = true;
  });
  while (!done) {
    FFPrep p = ffPrep();
    if (p.needed) seen.push_back(p.pct);
    std::this_thread::sleep_for(5ms);
  }
  t.join();
  return seen;
}

TEST_F(Provision, ProgressRisesWithALengthAndStaysZeroWithout) {
  fake_.files["/a.zip"] = goodZip_;
  useSources(hexDigest(goodZip_), "");
  // The archive is over 100000 bytes, so it takes at least two pieces of 65536 with 40 ms after
  // each, about eight polls per pause.
  fake_.pace = 40ms;
  auto withLength = progressDuring([] { ensureFFmpeg(); });
  ASSERT_FALSE(withLength.empty());
  EXPECT_TRUE(std::is_sorted(withLength.begin(), withLength.end()));
  EXPECT_TRUE(std::any_of(withLength.begin(), withLength.end(), [](int p) { return p > 0 && p < 100; }));

  // With the tool still there, the second run would return without a download.
  platform::removeFile(ffmpegToolFile());
  fake_.withLength = false;
  auto without = progressDuring([] { ensureFFmpeg(); });
  ASSERT_FALSE(without.empty());
  // Samples from before the first byte arrives count too, so a needed tool must show 0 then, not
  // -1.
  EXPECT_TRUE(std::all_of(without.begin(), without.end(), [](int p) { return p == 0; }));
  EXPECT_EQ(platform::readFile(ffmpegToolFile()).value, tool_);
}

TEST_F(Provision, ConcurrentCallersShareOneDownload) {
  fake_.files["/a.zip"] = goodZip_;
  useSources(hexDigest(goodZip_), "");
  // Stretches the download so that the second caller most likely arrives while it runs. Should it
  // come later, it finds the finished tool, and the count is still 1.
  fake_.pace = 5ms;
  Error a, b;
  std::thread first([&] { a = ensureFFmpeg(); });
  std::thread second([&] { b = ensureFFmpeg(); });
  first.join();
  second.join();
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  EXPECT_EQ(fake_.requests.load(), 1);
}

TEST_F(Provision, ASmallToolFileCountsAsMissing) {
  // A file of exactly the minimum size is still too small; the download must then replace it.
  platform::writeFile(ffmpegToolFile(), std::string(kFFmpegMinSize, 'x'));
  EXPECT_TRUE(ffPrep().needed);
  fake_.files["/a.zip"] = goodZip_;
  useSources(hexDigest(goodZip_), "");
  ASSERT_FALSE(ensureFFmpeg());
  EXPECT_EQ(platform::readFile(ffmpegToolFile()).value, tool_);
}

#ifndef _WIN32
TEST_F(Provision, ASystemFFmpegOnPathNeedsNoDownload) {
  // SetUp made this folder the whole PATH, so the script is the one ffmpeg to be found there.
  std::string fake = platform::joinPath(emptyBin_.path(), "ffmpeg");
  platform::writeFile(fake, "#!/bin/sh\nexit 0\n");
  platform::markExecutable(fake);
  // The download would work too, so a count of 0 shows that the system's tool is preferred.
  fake_.files["/a.zip"] = goodZip_;
  useSources(hexDigest(goodZip_), "");
  ASSERT_FALSE(ensureFFmpeg());
  EXPECT_EQ(ffmpegPath(), fake);
  EXPECT_EQ(fake_.requests.load(), 0);
  EXPECT_FALSE(ffPrep().needed);
}
#endif

}  // namespace
}  // namespace host::media
