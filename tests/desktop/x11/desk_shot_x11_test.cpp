#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "desktop/desk_shot.h"
#include "desktop/desk_times.h"
#include "log_capture.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "platform/process.h"
#include "posix/ffmpeg_standin.h"
#include "posix/xvfb.h"
#include "test_folder.h"

namespace host::desktop {
namespace {

using namespace std::chrono_literals;

// The snapshot, crop and diagnostic routes against the shared Xvfb, each run of the tool logged.
class DeskShotX : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (test::sharedTestDisplay(&error).empty()) GTEST_SKIP() << error;
    if (platform::findOnPath("ffmpeg").empty()) GTEST_SKIP() << "no ffmpeg";
    router_.add("/deskshot", handleDeskShot);
    router_.add("/api/crop", handleCrop);
    router_.add("/deskdiag", handleDeskDiag);
    server_ = std::make_unique<net::TestServer>([this](net::Response& w, net::Request& r) { router_.serve(w, r); });
    resetDeskShotCache();
  }
  void TearDown() override { resetDeskShotCache(); }

  net::HttpReply get(const std::string& target) {
    net::HttpCall call;
    call.url = server_->url(target);
    call.timeout = 60s;
    auto r = net::httpDo(call);
    EXPECT_FALSE(r.err) << r.err.text();
    return r.value;
  }
  // Returns width and height as 640x360, or an empty text if ffprobe can't read the bytes, which
  // then fails the comparison.
  static std::string pictureSize(const std::string& bytes) {
    test::TempFolder dir;
    std::string file = platform::joinPath(dir.path(), "picture");
    platform::writeFile(file, bytes);
    platform::ProcessSpec cmd{"ffprobe", {"-v", "error", "-show_entries", "stream=width,height", "-of",
                                          "csv=p=0:s=x", file}};
    // Keeps error output out of the text that is parsed.
    cmd.output = platform::OutputMode::Separate;
    std::string out = platform::runProcess(cmd, std::chrono::milliseconds(20000)).value.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

  // Declared before server_, so it is destroyed after the server whose callback uses it.
  net::Router router_;
  std::unique_ptr<net::TestServer> server_;
};

TEST_F(DeskShotX, SnapshotsAre640WideOutsideTheRangeAndSharedWithinTheCacheTime) {
  test::FFmpegStandIn ffmpeg("exec \"$REAL_FFMPEG\" \"$@\"\n");
  auto saved = deskTimes();
  auto now = std::chrono::steady_clock::now();
  // This clock moves only when now is changed, so the cache limit can be tested to the
  // millisecond.
  deskTimes().now = [&now] { return now; };
  // 100 is below the accepted range and gives the default of 640, not the nearest allowed width;
  // 5000 does the same further down, while 320 is accepted.
  auto first = get("/deskshot?w=100");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.header("Content-Type").value_or(""), "image/jpeg");
  EXPECT_EQ(first.header("Cache-Control").value_or(""), "no-store");
  EXPECT_EQ(pictureSize(first.body), "640x360");
  // Exactly 1500 ms still counts as fresh; the extra millisecond below makes the tool run again.
  now += 1500ms;
  auto second = get("/deskshot?w=1000");
  EXPECT_TRUE(second.body == first.body) << "the cached picture, whatever the width";
  EXPECT_EQ(ffmpeg.runs().size(), 1u) << "two requests within 1.5 s run the tool once";
  now += 1ms;
  // 1000 × 720 / 1280 is 562.5, so the height is 562.
  EXPECT_EQ(pictureSize(get("/deskshot?w=1000").body), "1000x562");
  EXPECT_EQ(ffmpeg.runs().size(), 2u);
  deskTimes() = saved;

  resetDeskShotCache();
  EXPECT_EQ(pictureSize(get("/deskshot?w=5000").body), "640x360");
  resetDeskShotCache();
  EXPECT_EQ(pictureSize(get("/deskshot?w=320").body), "320x180");
}

TEST_F(DeskShotX, AFailingToolGivesNoContent) {
  test::FFmpegStandIn ffmpeg("echo broken >&2; exit 1\n");
  auto r = get("/deskshot?w=640");
  EXPECT_EQ(r.status, 204);
  EXPECT_TRUE(r.body.empty());
}

TEST_F(DeskShotX, CropRectanglesAreCheckedBeforeAnyRun) {
  test::FFmpegStandIn ffmpeg("exec \"$REAL_FFMPEG\" \"$@\"\n");
  // In turn: past the right edge (0.9 + 0.2 = 1.1), not a number, infinite, negative, too narrow,
  // and not a number again. The empty runs() afterwards shows that the tool wasn't started for
  // them.
  for (std::string q : {"x=0.9&y=0&w=0.2&h=0.5", "x=NaN&y=0&w=0.5&h=0.5", "x=0&y=0&w=inf&h=0.5",
                        "x=-0.1&y=0&w=0.5&h=0.5", "x=0&y=0&w=0.002&h=0.5", "x=0&y=0&w=0.5&h=nan"}) {
    auto r = get("/api/crop?" + q);
    EXPECT_EQ(r.status, 400) << q;
    EXPECT_EQ(r.body, "bad rect") << q;
  }
  EXPECT_TRUE(ffmpeg.runs().empty());
}

TEST_F(DeskShotX, CropsFitIn128AndAClosedWindowCropsTheDisplay) {
  // A width just over 1 is tolerated as rounding. The 1280 × 720 picture shrinks by 10 to 128 ×
  // 72.
  auto whole = get("/api/crop?x=0&y=0&w=1.0005&h=1");
  ASSERT_EQ(whole.status, 200) << whole.body.substr(0, 300);
  EXPECT_EQ(whole.header("Content-Type").value_or(""), "image/png");
  EXPECT_EQ(pictureSize(whole.body), "128x72");
  // 0.05 × 1280 = 64 and 0.1 × 720 = 72, which already fits in 128.
  auto part = get("/api/crop?x=0.5&y=0.5&w=0.05&h=0.1");
  ASSERT_EQ(part.status, 200);
  EXPECT_EQ(pictureSize(part.body), "64x72") << "never enlarged";
  // An id with no window behind it falls back to the whole display, so the size equals that of the
  // first crop.
  auto closed = get("/api/crop?x=0&y=0&w=1&h=1&win=w99999");
  ASSERT_EQ(closed.status, 200);
  EXPECT_EQ(pictureSize(closed.body), "128x72");
}

TEST_F(DeskShotX, DiagnosticRunAndPointer) {
  auto diag = get("/deskdiag");
  EXPECT_EQ(diag.status, 200);
  // The reply opens with the run's error, and <nil> stands for none.
  EXPECT_EQ(diag.body.rfind("err=<nil>\n", 0), 0u) << diag.body;
  auto pos = get("/deskdiag?pos=1");
  EXPECT_EQ(pos.body.rfind("cursor ", 0), 0u) << pos.body;
  EXPECT_NE(pos.body.find(" ok=1 "), std::string::npos) << pos.body;
}

}  // namespace
}  // namespace host::desktop
