// The game companion against a real X server: windows of this test's own connection painted with known colours.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "core/routes.h"
#include "desktop/screen_pixels.h"
#include "game/go_target.h"
#include "game/game_routes.h"
#include "game/wow_state.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "posix/x_display_test.h"

namespace host::game {
namespace {

using namespace std::chrono_literals;
using desktop::ColorRef;
using desktop::colorRef;

constexpr ColorRef kGrey = colorRef(128, 128, 128), kBlack = colorRef(0, 0, 0), kCyan = colorRef(0, 255, 255),
                   kGreen = colorRef(0, 255, 0), kWhite = colorRef(255, 255, 255),
                   kMagenta = colorRef(255, 0, 255), kRed = colorRef(255, 0, 0), kBlue = colorRef(0, 0, 255);

// A top-level window of the test's client with a title, filled grey and painted pixel by pixel.
class PaintedWindow {
 public:
  // The window is created, mapped and painted before the constructor returns, so a test can read
  // its pixels or pass its id on at once.
  PaintedWindow(Display* d, const std::string& title, int x, int y, unsigned w, unsigned h) : d_(d) {
    XSetWindowAttributes attrs{};
    // Button events are selected on this window, as otherwise the server would not deliver clicks
    // to this connection and next() would run into its limit.
    attrs.event_mask = ButtonPressMask | ButtonReleaseMask;
    win_ = XCreateWindow(d, DefaultRootWindow(d), x, y, w, h, 0, CopyFromParent, InputOutput, CopyFromParent,
                         CWEventMask, &attrs);
    XStoreName(d, win_, title.c_str());
    gc_ = XCreateGC(d, win_, 0, nullptr);
    XMapRaised(d, win_);
    // XSync waits until the server has handled the map request, where a plain flush would only
    // send it.
    XSync(d, False);
    fill(0, 0, w, h, kGrey);
  }
  ~PaintedWindow() {
    XFreeGC(d_, gc_);
    XDestroyWindow(d_, win_);
    // Waiting here makes the window really gone from the screen before the next test puts its own
    // there.
    XSync(d_, False);
  }
  void fill(int x, int y, unsigned w, unsigned h, ColorRef c) {
    // The pixel value is put together as red, green and blue bytes, so the colours come out exact
    // only on a visual with that channel layout. Red (255, 0, 0) becomes 0xFF0000.
    XSetForeground(d_, gc_, (unsigned long)desktop::redOf(c) << 16 | desktop::greenOf(c) << 8 | desktop::blueOf(c));
    XFillRectangle(d_, win_, gc_, x, y, w, h);
    XSync(d_, False);
  }
  void paintRow(int row, const std::map<int, ColorRef>& at) {
    // Each map entry becomes a rectangle of 1 x 1, and columns that are not in the map keep their
    // colour.
    for (auto& [x, c] : at) fill(x, row, 1, 1, c);
  }
  void unmap() {
    XUnmapWindow(d_, win_);
    XSync(d_, False);
  }
  Window id() const { return win_; }
  // The form that goTarget and the win query take: "w" and the window id in decimal.
  std::string winId() const { return "w" + std::to_string(win_); }
  bool next(int type, XEvent* ev, std::chrono::milliseconds limit = 2000ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      // The check does not block and removes only an event of the wanted type, so a release that
      // is already queued stays there while a press is awaited.
      if (XCheckTypedWindowEvent(d_, win_, type, ev)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

 private:
  Display* d_;
  Window win_;
  GC gc_;
};

using WowX11 = test::XDisplayTest;

TEST_F(WowX11, ReadsTheScreenAndAWindowsOwnRenderingWhereItIsCovered) {
  desktop::ScreenReader& reader = desktop::screenReader();
  PaintedWindow game(dpy_, "painted", 200, 100, 300, 200);
  auto area = reader.clientArea(game.id());
  EXPECT_EQ((std::array{area.x, area.y, area.w, area.h}), (std::array{200, 100, 300, 200}));
  EXPECT_FALSE(reader.minimised(game.id()));
  // The rendering is taken before the row is painted and is still expected to show the new colours
  // below, so it has to read the window as it is now and not a copy made here.
  auto rendering = reader.rendering(game.id(), 300, 200);
  ASSERT_NE(rendering, nullptr);
  game.paintRow(20, {{10, kRed}, {11, kGreen}, {12, kBlue}, {13, colorRef(1, 2, 3)}});
  auto screen = reader.screen();
  ASSERT_NE(screen, nullptr);
  struct Row {
    int x;
    ColorRef c;
  } rows[] = {{10, kRed}, {11, kGreen}, {12, kBlue}, {13, colorRef(1, 2, 3)}, {14, kGrey}};
  for (const Row& r : rows) {
    // The client area starts at (200, 100), so client pixel (10, 20) is screen pixel (210, 120).
    EXPECT_EQ(screen->pixel(200 + r.x, 120), r.c) << r.x;
    EXPECT_EQ(rendering->pixel(r.x, 20), r.c) << r.x;
  }
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {5000, 10}, {10, 5000}})
    EXPECT_EQ(screen->pixel(x, y), desktop::kNoPixel) << x << "," << y;
  // A width of 300 makes 299 the last column, so 300 is the first one outside.
  EXPECT_EQ(rendering->pixel(300, 20), desktop::kNoPixel);
  EXPECT_EQ(reader.windowAt(210, 120).window, game.id());
  EXPECT_EQ(reader.windowAt(210, 120).root, game.id());

  PaintedWindow cover(dpy_, "cover", 190, 90, 100, 100);
  cover.fill(0, 0, 100, 100, kBlack);
  EXPECT_EQ(reader.windowAt(210, 120).window, cover.id());
  // The screen object from before the cover shows the cover's black, so it too reads live pixels.
  EXPECT_EQ(screen->pixel(210, 120), kBlack);
  auto again = reader.rendering(game.id(), 300, 200);
  ASSERT_NE(again, nullptr);
  // The window's own rendering keeps the red that the screen no longer shows at this point.
  EXPECT_EQ(again->pixel(10, 20), kRed);
  EXPECT_EQ(again->pixel(12, 20), kBlue);

  game.unmap();
  // An unmapped window counts as minimised and has no rendering to read.
  EXPECT_TRUE(reader.minimised(game.id()));
  EXPECT_EQ(reader.rendering(game.id(), 300, 200), nullptr);
}

TEST_F(WowX11, GoTargetRightClicksTheMarkedPoint) {
  PaintedWindow game(dpy_, "World of Warcraft", 100, 50, 1000, 600);
  game.fill(0, 0, 1000, 600, kBlack);  // grey has a coordinate pixel's blue
  // The strip is read near the lower edge: row 596 of 600, with the mark in column 3 and the
  // coordinate pixel in column 12.
  game.paintRow(600 - 4, {{3, kMagenta}, {12, colorRef(128, 0, 130)}});
  EXPECT_EQ(goTarget(game.winId()), "");
  XEvent ev{};
  ASSERT_TRUE(game.next(ButtonPress, &ev));
  // Button 3 is the right button in X.
  EXPECT_EQ(ev.xbutton.button, 3u);
  // The point is (601.96, 92) on the screen; the fractions of the desk that input takes cut off to a pixel.
  EXPECT_TRUE(ev.xbutton.x == 501 || ev.xbutton.x == 502) << ev.xbutton.x;
  EXPECT_TRUE(ev.xbutton.y == 41 || ev.xbutton.y == 42) << ev.xbutton.y;
  ASSERT_TRUE(game.next(ButtonRelease, &ev));
  EXPECT_EQ(ev.xbutton.button, 3u);
  // Without the mark nothing is clicked.
  game.fill(3, 600 - 4, 1, 1, kGrey);
  // The coordinate pixel in column 12 is still painted, so this shows that it does not count
  // without the magenta mark.
  EXPECT_EQ(goTarget(""), "沒有目標（先按選目標，或沒裝手機版面插件）");
  EXPECT_FALSE(game.next(ButtonPress, &ev, 200ms));
}

// "/api/wowstate" through the host's own route table.
class WowStateRoute : public test::XDisplayTest {
 protected:
  void SetUp() override {
    test::XDisplayTest::SetUp();
    // A skip in the base SetUp only returns from that function, so this one has to stop by itself
    // before it starts a server.
    if (IsSkipped()) return;
    server_ = std::make_unique<test::RouteServer>(test::wowStateRouteTable());
  }
  std::string get(const std::string& target) { return test::wowStateBody(*server_, target); }
  std::unique_ptr<test::RouteServer> server_;
};

TEST_F(WowStateRoute, ReadsTheStripOfTheNamedWindowAlsoWhenCovered) {
  PaintedWindow game(dpy_, "World of Warcraft", 400, 300, 300, 200);
  PaintedWindow other(dpy_, "World of Warcraft", 0, 0, 300, 200);  // listed too: the query picks
  std::string path = "/api/wowstate?win=" + game.winId();
  // Before the strip is painted the window can be read but holds no state: ok is true while ingame
  // is false.
  EXPECT_EQ(get(path), "{\"ingame\":false,\"ok\":true,\"phone\":false,\"win\":false}\n");
  std::map<int, ColorRef> strip = {{1, kBlack}, {20, kGreen}, {22, kWhite}, {38, kWhite}};
  for (int x = 10; x <= 17; ++x) strip[x] = kCyan;
  // Row 197 of 200 carries the strip, and the columns not listed stay grey.
  game.paintRow(200 - 3, strip);
  const std::string full =
      "{\"cons\":[true,false,true,false],\"ingame\":true,\"ok\":true,\"phone\":true,\"win\":true}\n";
  EXPECT_EQ(get(path), full);
  PaintedWindow cover(dpy_, "cover", 380, 450, 200, 100);
  EXPECT_EQ(get(path), full);
  game.unmap();
  // The second window of the same title is still mapped, so ok being false shows that a named
  // window is not replaced by another one.
  EXPECT_EQ(get(path), "{\"ingame\":false,\"ok\":false,\"phone\":false,\"win\":false}\n");
}

}  // namespace
}  // namespace host::game
