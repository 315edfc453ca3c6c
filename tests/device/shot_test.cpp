/*
 * Tests the screenshot route by the picture it returns and by how many captures it took on the
 * device. shot() requests a width, size() decodes the body to get its real dimensions, and
 * captures() counts raw and PNG screencaps seen by the simulator. A width that shrinks the screen
 * gives a JPEG made from a raw capture, and other widths give the full PNG. Since a cached reply
 * looks the same as a new one, the capture counts are what tells them apart.
 */
#include <algorithm>
#include <chrono>
#include <thread>

#include "core/deadlines.h"
#include "media/image_codec.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "sim_fixture.h"
#include "stream/shot/shot.h"

namespace host {
namespace {

// Two 720 x 1280 phones: one new enough for the 16-byte raw header, one with the old 12-byte header.
class ShotTest : public test::SimTest {
 protected:
  std::string scenario() const override {
    return R"({"phones":[
      {"serial":"SHOT16","model":"P16","api":28,"width":720,"height":1280},
      {"serial":"SHOT12","model":"P12","api":25,"width":720,"height":1280}]})";
  }
  void SetUp() override {
    SimTest::SetUp();
    // Each test uses its own indices: the cache outlives a test.
    static int next = 400;
    // The counter is static, so it goes on from test to test: the first gets 400 and 401, the next
    // 402 and 403. A reused index could be served a picture cached by an earlier test.
    index16 = next++;
    index12 = next++;
    putDev({.Index = index16, .Name = "P16", .Serial = "SHOT16", .Phone = true});
    putDev({.Index = index12, .Name = "P12", .Serial = "SHOT12", .Phone = true});
  }

  // The width is a string so that tests can send texts such as "abc" or nothing at all.
  net::HttpReply shot(int index, const std::string& w) {
    auto reply = net::httpDo(
        {"GET", server.url("/shot?i=" + std::to_string(index) + "&w=" + w), {}, "", std::chrono::seconds(30)});
    EXPECT_TRUE(reply.ok()) << reply.err.text();
    return reply.value;
  }

  // The screencap requests the simulator has seen: raw ones and PNG ones.
  std::pair<int, int> captures() const {
    int raw = 0, png = 0;
    for (const auto& r : requests()) {
      if (r == "exec:screencap") ++raw;
      if (r == "exec:screencap '-p'") ++png;
    }
    return {raw, png};
  }

  static std::pair<int, int> size(const std::string& picture) {
    auto decoded = decodePicture(picture);
    EXPECT_TRUE(decoded.ok()) << decoded.err.text();
    return {decoded.value.width, decoded.value.height};
  }

  int index16 = 0, index12 = 0;
  net::TestServer server{handleShot};
};

TEST_F(ShotTest, ScaledThumbnailComesFromTheRawScreenAndIsCached) {
  auto first = shot(index16, "240");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.header("Content-Type"), "image/jpeg");
  EXPECT_EQ(first.header("Cache-Control"), "no-store");
  // 1280 * 240 / 720 is 426.67, and the fraction is dropped.
  EXPECT_EQ(size(first.body), std::make_pair(240, 426));
  EXPECT_EQ(captures(), std::make_pair(1, 0));

  auto second = shot(index16, "240");
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.header("Content-Type"), "image/jpeg");
  EXPECT_EQ(second.header("Cache-Control"), "no-store");
  EXPECT_TRUE(second.body == first.body);
  EXPECT_EQ(captures(), std::make_pair(1, 0));  // served from the cache

  // 1.6 s is just beyond the 1.5 s for which a picture is reused.
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  auto third = shot(index16, "240");
  EXPECT_EQ(third.status, 200);
  EXPECT_EQ(captures(), std::make_pair(2, 0));  // stale: captured again
}

TEST_F(ShotTest, OldTwelveByteHeaderIsReadInPlaceToo) {
  auto reply = shot(index12, "180");
  EXPECT_EQ(reply.header("Content-Type"), "image/jpeg");
  // 1280 * 180 / 720 is exactly 320. A header read with the wrong length would shift the pixels or
  // fail, and a fallback would show up as a PNG capture.
  EXPECT_EQ(size(reply.body), std::make_pair(180, 320));
  EXPECT_EQ(captures(), std::make_pair(1, 0));
}

TEST_F(ShotTest, WidthsThatCannotShrinkGetTheWholePng) {
  struct Case {
    std::string w;
    std::pair<int, int> captures;  // raw, PNG
  } cases[] = {{"1280", {0, 1}}, {"0", {0, 1}}, {"abc", {0, 1}}, {"", {0, 1}}, {"1000", {1, 1}}};
  std::pair<int, int> before = captures();
  for (const auto& c : cases) {
    auto reply = shot(index16, c.w);
    EXPECT_EQ(reply.status, 200) << c.w;
    EXPECT_EQ(reply.header("Content-Type"), "image/png") << c.w;
    // The eight bytes with which a PNG file starts.
    EXPECT_EQ(reply.body.substr(0, 8), "\x89PNG\r\n\x1a\n") << c.w;
    EXPECT_EQ(size(reply.body), std::make_pair(720, 1280)) << c.w;
    std::pair<int, int> now = captures();
    // The difference from the previous totals gives the cost of this case alone, for example {1,
    // 1} for the width 1000.
    EXPECT_EQ(std::make_pair(now.first - before.first, now.second - before.second), c.captures) << c.w;
    before = now;
  }
}

TEST_F(ShotTest, NoDeviceIs404AndNoPictureIs204NotCached) {
  // Indices are handed out from 400 upwards, so 399 is free in these tests.
  auto missing = shot(399, "240");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "404 page not found");

  sim->post("/device?serial=SHOT16", R"({"state":"offline","recover":false})");
  auto none = shot(index16, "200");
  EXPECT_EQ(none.status, 204);
  EXPECT_EQ(none.body, "");

  sim->post("/device?serial=SHOT16", R"({"state":"device"})");
  auto back = shot(index16, "200");  // within 1.5 s, but a 204 was never cached
  EXPECT_EQ(back.status, 200);
  // 1280 * 200 / 720 is 355.56, cut to 355.
  EXPECT_EQ(size(back.body), std::make_pair(200, 355));
}

TEST_F(ShotTest, HungDeviceAnswersAtItsDeadlineAndOthersGoOn) {
  // The base tear-down puts the deadlines back, so the shorter one does not reach other tests.
  deadlines().shot = std::chrono::seconds(2);
  sim->post("/device?serial=SHOT16", R"({"hang":["screencap"]})");

  // The hung device holds the one-at-a-time lock only until its deadline, with one capture, not two.
  auto started = std::chrono::steady_clock::now();
  auto hung = shot(index16, "240");
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(hung.status, 204);
  EXPECT_GE(took, std::chrono::seconds(2));
  EXPECT_LT(took, std::chrono::seconds(4));
  // One raw capture and no PNG: a second try after the timeout would double the wait and hold up
  // the other devices.
  EXPECT_EQ(captures(), std::make_pair(1, 0));

  auto other = shot(index12, "180");
  EXPECT_EQ(other.status, 200);
  EXPECT_EQ(size(other.body), std::make_pair(180, 320));

  sim->post("/device?serial=SHOT16", R"({"hang":[]})");
  // Same index and width as the hung request, so this also shows that its 204 was not kept.
  auto back = shot(index16, "240");
  EXPECT_EQ(back.status, 200);
  EXPECT_EQ(size(back.body), std::make_pair(240, 426));
}

TEST_F(ShotTest, ParallelRequestsForTwoDevicesAllGetTheirPictures) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so each one writes its own element and no lock is needed.
  std::vector<net::HttpReply> replies(6);
  for (int k = 0; k < 6; ++k)
    threads.emplace_back([&, k] { replies[size_t(k)] = shot(k % 2 ? index12 : index16, std::to_string(100 + k)); });
  for (auto& t : threads) t.join();
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(replies[size_t(k)].header("Content-Type"), "image/jpeg") << k;
    // The widths 100 to 105 differ, so a reply handed to the wrong request is noticed.
    EXPECT_EQ(size(replies[size_t(k)].body).first, 100 + k);
  }
  // Six different widths cannot share a cached picture, so six raw captures are due, and none may
  // fall back to a PNG.
  EXPECT_EQ(captures(), std::make_pair(6, 0));
}

}  // namespace
}  // namespace host
