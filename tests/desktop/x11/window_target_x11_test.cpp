// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include <string>

#include "desktop/window_target.h"
#include "posix/x_display_test.h"

namespace host::desktop {
namespace {

class XWindowTest : public test::XDisplayTest {
 protected:
  Window makeWindow(int x, int y, unsigned w, unsigned h) {
    Window win = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), x, y, w, h, 0, 0, 0);
    XMapWindow(dpy_, win);
    XSync(dpy_, False);
    return win;
  }
};

TEST_F(XWindowTest, LiveWindowResolvesWithItsAreaAndIsGoneOnceDestroyed) {
  Window win = makeWindow(10, 20, 300, 200);
  std::string id = "w" + std::to_string(win);
  ASSERT_EQ(targetHwnd(id), win);
  WinRect r = winRect(win);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 310);
  EXPECT_EQ(r.bottom, 220);

  XDestroyWindow(dpy_, win);
  XSync(dpy_, False);
  EXPECT_EQ(targetHwnd(id), 0u);
  EXPECT_FALSE(winRect(win).ok);
}

TEST_F(XWindowTest, UnknownIdsAreNoWindowAndTheHostGoesOn) {
  // Ids no client owns make the server answer BadWindow; Xlib's default handler would end the process.
  for (WindowHandle h : {WindowHandle{1}, WindowHandle{0x1FFFFFFE}, WindowHandle{0x20000000}, WindowHandle{99999999999}}) {
    EXPECT_EQ(targetHwnd("w" + std::to_string(h)), 0u) << h;
    EXPECT_FALSE(winRect(h).ok) << h;
  }
  Window win = makeWindow(0, 0, 50, 40);
  EXPECT_EQ(targetHwnd("w" + std::to_string(win)), win);
}

TEST_F(XWindowTest, VirtualScreenIsTheRootWindow) {
  VirtualScreen s = virtualScreen();
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 0);
  EXPECT_EQ(s.w, 1280);
  EXPECT_EQ(s.h, 720);
}

}  // namespace
}  // namespace host::desktop
