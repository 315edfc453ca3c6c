// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
// clang-format on
#include <unistd.h>

#include <string>

#include "game/game_window.h"
#include "platform/system.h"
#include "posix/x_display_test.h"

namespace host {
namespace {

// Makes windows whose process id property can be absent, well-formed or of the wrong type, to test
// windowImagePath.
class GameWindowTest : public test::XDisplayTest {
 protected:
  Window windowWithPid(const long* pid, Atom type, int format) {
    Window win = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 60, 60, 0, 0, 0);
    // A null pid leaves the property off. Xlib takes format 32 data as an array of long, even
    // where long has 64 bits, hence the pointer type.
    if (pid)
      XChangeProperty(dpy_, win, XInternAtom(dpy_, "_NET_WM_PID", False), type, format, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(pid), 1);
    // Waits until the server has handled the requests, so that a lookup over another connection
    // sees the window and its property.
    XSync(dpy_, False);
    return win;
  }
};

TEST_F(GameWindowTest, FollowsTheAnnouncedProcessToItsProgramFile) {
  long self = static_cast<long>(::getpid());
  Window win = windowWithPid(&self, XA_CARDINAL, 32);
  EXPECT_EQ(windowImagePath(win), platform::executablePath().value);
  XDestroyWindow(dpy_, win);
  XSync(dpy_, False);
  EXPECT_EQ(windowImagePath(win), "");  // gone
}

TEST_F(GameWindowTest, NoPathWithoutAUsablePid) {
  // The bogus number lies far above the highest process id Linux hands out, so no running process
  // can have it.
  long self = static_cast<long>(::getpid()), bogus = 0x7ffffff0;
  Window none = windowWithPid(nullptr, XA_CARDINAL, 32);
  Window wrongType = windowWithPid(&self, XA_STRING, 32);
  Window deadPid = windowWithPid(&bogus, XA_CARDINAL, 32);
  for (Window w : {none, wrongType, deadPid}) EXPECT_EQ(windowImagePath(w), "") << w;
  // X ids fit in 32 bits, so 1 << 40 must be refused and not cut down to another id.
  for (desktop::WindowHandle h : {desktop::WindowHandle{0}, desktop::WindowHandle{1}, desktop::WindowHandle{1ull << 40}})
    EXPECT_EQ(windowImagePath(h), "") << h;
}

}  // namespace
}  // namespace host
