#pragma once

#include <array>
#include <functional>

#include "desktop/screen_pixels.h"

namespace host::game {

// The marker colours the add-on paints; every bound is strict.
bool isMagenta(desktop::ColorRef c);
bool isBlack(desktop::ColorRef c);
bool isCyan(desktop::ColorRef c);
bool isGreen(desktop::ColorRef c);
bool isOrange(desktop::ColorRef c);
bool isWhite(desktop::ColorRef c);
bool isDark(desktop::ColorRef c);

// Where the strip lies in a client area h pixels high: positions are in 1080-line units, so taller windows
// scale them up; all samples are on one row near the bottom.
struct StripGeometry {
  double scale = 1;
  int row = 0;  // from the client area's top
  int column(double x) const { return static_cast<int>(x * scale); }
};
StripGeometry stripGeometry(int h);

// The colour of the sample at strip position x on the sample row of one source.
using PixelReader = std::function<desktop::ColorRef(double x)>;

struct WowClass {
  bool phone = false, win = false;
};
// A start mark at position 1 and cyan in 6–63 mean the phone layout is on; green there too, a win.
WowClass classifyWow(const PixelReader& read);
// Whether positions 6–63 show cyan or orange (stops at the first).
bool ingameScan(const PixelReader& read);
// The positions of the four condition cells: right after the first cyan run in 0–199, cells as wide as the
// run; fixed positions when the run is too short to measure.
std::array<double, 4> consPoints(const PixelReader& read);

struct WowCons {
  std::array<bool, 4> cells{};
  bool valid = false;  // at least one cell was white or dark
};
// Reads the four cells and keeps them as the last read.
void readWowCons(const PixelReader& read);
// The cells of the last read of any request.
WowCons wowConsNow();

}  // namespace host::game
