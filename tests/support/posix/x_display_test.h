#pragma once

// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include <string>

#include "posix/xvfb.h"

namespace host::test {

// A test on the program's shared Xvfb, with a connection of its own (a client like any other to the server);
// skipped when no Xvfb can start.
class XDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (sharedTestDisplay(&error).empty()) GTEST_SKIP() << error;
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr);
  }
  void TearDown() override {
    if (dpy_) XCloseDisplay(dpy_);
  }
  Display* dpy_ = nullptr;
};

}  // namespace host::test
