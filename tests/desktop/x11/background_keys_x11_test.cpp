// Keys posted to a window that is not in front, as the phone sends them to a chosen window: a Tk program (the
// toolkit drops keys while it thinks it has no focus) gets them, and the window in front keeps the real focus.
// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/lines.h"
#include "desktop/window_ops.h"
#include "platform/process.h"
#include "platform/system.h"
#include "posix/x_display_test.h"
#include "test_folder.h"

namespace host::desktop {
namespace {

constexpr const char* kTitle = "corvane-tk-keys";

// The top-level window named title, or 0.
Window namedTopLevel(Display* d, const char* title) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) && name) {
      if (std::string(name) == title) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

class BackgroundKeys : public test::XDisplayTest {
 protected:
  void TearDown() override {
    if (wish_) {
      wish_->kill();
      wish_->wait();
    }
    if (reader_.joinable()) reader_.join();
    XDisplayTest::TearDown();
  }
  bool sawLine(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      {
        std::lock_guard lock(mu_);
        for (const auto& l : lines_)
          if (l == line) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  test::TempFolder folder_;
  std::unique_ptr<platform::Process> wish_;
  std::thread reader_;
  std::mutex mu_;
  std::vector<std::string> lines_;
};

TEST_F(BackgroundKeys, ATkWindowBehindAnotherGetsThePostedKeys) {
  if (!std::filesystem::exists("/usr/bin/wish")) GTEST_SKIP() << "wish (Tk) is not installed";
  const std::string script = platform::joinPath(folder_.path(), "keys.tcl");
  ASSERT_FALSE(platform::writeFile(script, std::string("wm title . ") + kTitle +
                                               "\nwm geometry . 200x100+20+20\n"
                                               "bind . <KeyPress> {puts \"key %K\"; flush stdout}\n"
                                               "after 100 {puts ready; flush stdout}\n"));
  auto started = platform::startProcess(
      {.program = "/usr/bin/wish", .args = {script}, .output = platform::OutputMode::OutputOnly, .killTree = true});
  ASSERT_TRUE(started.ok()) << started.err.text();
  wish_ = std::move(started.value);
  reader_ = std::thread([this] {
    forEachLine(*wish_->stdoutPipe(), [this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    });
  });
  ASSERT_TRUE(sawLine("ready"));

  // The window in front, with the real focus.
  Window front = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 300, 300, 100, 100, 0, 0, 0);
  XMapRaised(dpy_, front);
  XSync(dpy_, False);
  XSetInputFocus(dpy_, front, RevertToParent, CurrentTime);
  XSync(dpy_, False);

  Window tk = 0;
  for (int i = 0; i < 100 && !tk; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    tk = namedTopLevel(dpy_, kTitle);
  ASSERT_NE(tk, 0u);
  postKeyToWindow(tk, 0x41, false);  // "A"
  postKeyToWindow(tk, 0x41, true);
  EXPECT_TRUE(sawLine("key a"));

  Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy_, &focus, &revert);
  EXPECT_EQ(focus, front);
  XDestroyWindow(dpy_, front);
  XSync(dpy_, False);
}

}  // namespace
}  // namespace host::desktop
