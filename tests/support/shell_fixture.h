#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "core/options.h"
#include "recorder.h"
#include "shell/shell_settings.h"

namespace host::test {

// A shell test in a folder of its own: not elevated, no scheduled tasks, short waits, recorded system
// programs; settings and options come back as they were.
class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = shellSettings();
    savedOptions_ = options();
    shellSettings().elevated = [] { return false; };
    shellSettings().uninstallSettle = std::chrono::milliseconds(0);
    shellSettings().folderRetry = std::chrono::milliseconds(10);
    rec_.exits(Json::array({{{"prog", "schtasks"}, {"code", 1}}}));
  }
  void TearDown() override {
    shellSettings() = saved_;
    options() = savedOptions_;
  }

  AppHome home_;
  RecorderFolder rec_;
  ShellSettings saved_;
  Options savedOptions_;
};

}  // namespace host::test
