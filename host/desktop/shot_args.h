#pragma once

#include <string>
#include <vector>

#include "desktop/window_target.h"

namespace host::desktop {

// Where snapshots come from: Windows grabbers, or x11grab of display.
struct ShotSource {
  bool x11 = false;
  std::string display;
};

// One JPEG of the whole desktop, width pixels wide, on stdout.
std::vector<std::string> deskShotArgs(const ShotSource& src, int width);

// One PNG of a region (fractions of the picture) of a window (0: the whole desktop), fitted into 128x128,
// on stdout. Only numbers formatted here reach the filter text; the region is clipped to the picture.
std::vector<std::string> cropArgs(const ShotSource& src, WindowHandle window, double x, double y, double w,
                                  double h);

// Three GDI (or X) frames encoded to the null device, with the tool's own chatter.
std::vector<std::string> diagArgs(const ShotSource& src);

}  // namespace host::desktop
