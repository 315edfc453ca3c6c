#pragma once

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "desktop/screen_pixels.h"

namespace host::test {

// A screen and one window's rendering as tables of pixels, put in place of the system's reader while it lives.
// Pixels not in a table have that table's background; every read is recorded.
class FakeScreen final : public desktop::ScreenReader {
 public:
  using Pixels = std::map<std::pair<int, int>, desktop::ColorRef>;
  struct Picture {
    Pixels pixels;
    desktop::ColorRef background = 0;
    std::vector<std::pair<int, int>> reads;
  };

  FakeScreen() { previous_ = desktop::setScreenReader(this); }
  ~FakeScreen() override { desktop::setScreenReader(previous_); }

  bool minimised(desktop::WindowHandle) override { return isMinimised; }
  desktop::ClientArea clientArea(desktop::WindowHandle) override { return area; }
  std::unique_ptr<desktop::PixelSource> rendering(desktop::WindowHandle, int w, int h) override {
    renderSizes.emplace_back(w, h);
    if (!rendered) return nullptr;
    return std::make_unique<Source>(*rendered);
  }
  std::unique_ptr<desktop::PixelSource> screen() override {
    if (!onScreen) return nullptr;
    return std::make_unique<Source>(*onScreen);
  }
  desktop::PointWindow windowAt(int x, int y) override {
    pointsAsked.emplace_back(x, y);
    return under;
  }
  desktop::VirtualScreen desk() override { return deskArea; }

  bool isMinimised = false;
  desktop::ClientArea area{100, 50, 1000, 800};
  std::optional<Picture> rendered;  // none: the system cannot render the window
  std::optional<Picture> onScreen = Picture{};
  desktop::PointWindow under;
  desktop::VirtualScreen deskArea{0, 0, 1920, 1080};
  std::vector<std::pair<int, int>> renderSizes, pointsAsked;

 private:
  class Source final : public desktop::PixelSource {
   public:
    explicit Source(Picture& p) : p_(p) {}
    desktop::ColorRef pixel(int x, int y) override {
      p_.reads.emplace_back(x, y);
      auto it = p_.pixels.find({x, y});
      return it == p_.pixels.end() ? p_.background : it->second;
    }

   private:
    Picture& p_;
  };
  desktop::ScreenReader* previous_;
};

}  // namespace host::test
