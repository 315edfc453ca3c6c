#pragma once

#include <memory>

#include "desktop/screen_pixels.h"

namespace host::test {

// The system's screen reader, except that every window renders black (as a game drawing through the GPU may),
// put in place while it lives: reads then go to the screen.
class BlackRendering final : public desktop::ScreenReader {
 public:
  BlackRendering() : system_(desktop::systemScreenReader()) { previous_ = desktop::setScreenReader(this); }
  ~BlackRendering() override { desktop::setScreenReader(previous_); }
  bool minimised(desktop::WindowHandle h) override { return system_.minimised(h); }
  desktop::ClientArea clientArea(desktop::WindowHandle h) override { return system_.clientArea(h); }
  std::unique_ptr<desktop::PixelSource> rendering(desktop::WindowHandle, int, int) override {
    return std::make_unique<Black>();
  }
  std::unique_ptr<desktop::PixelSource> screen() override { return system_.screen(); }
  desktop::PointWindow windowAt(int x, int y) override { return system_.windowAt(x, y); }
  desktop::VirtualScreen desk() override { return system_.desk(); }

 private:
  struct Black final : desktop::PixelSource {
    desktop::ColorRef pixel(int, int) override { return desktop::colorRef(0, 0, 0); }
  };
  desktop::ScreenReader& system_;
  desktop::ScreenReader* previous_;
};

}  // namespace host::test
