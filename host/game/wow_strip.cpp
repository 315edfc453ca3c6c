/*
 * Decodes the add-on's painted strip by sorting samples into colour classes with fixed thresholds.
 * The scans see only a reader callback, so the same logic serves a window rendering and the live
 * screen. The last condition cells are kept in one shared value under a mutex, whichever window
 * they came from.
 */
#include "game/wow_strip.h"

#include <mutex>

namespace host::game {

using desktop::blueOf;
using desktop::ColorRef;
using desktop::greenOf;
using desktop::redOf;

bool isMagenta(ColorRef c) { return redOf(c) > 200 && greenOf(c) < 60 && blueOf(c) > 200; }
bool isBlack(ColorRef c) { return redOf(c) < 30 && greenOf(c) < 30 && blueOf(c) < 30; }
bool isCyan(ColorRef c) { return redOf(c) < 70 && greenOf(c) > 190 && blueOf(c) > 190; }
bool isGreen(ColorRef c) { return redOf(c) < 70 && greenOf(c) > 190 && blueOf(c) < 70; }
bool isOrange(ColorRef c) { return redOf(c) > 200 && greenOf(c) > 90 && greenOf(c) < 170 && blueOf(c) < 60; }
bool isWhite(ColorRef c) { return redOf(c) > 190 && greenOf(c) > 190 && blueOf(c) > 190; }
bool isDark(ColorRef c) { return redOf(c) < 40 && greenOf(c) < 40 && blueOf(c) < 40; }

StripGeometry stripGeometry(int h) {
  StripGeometry g;
  // At 1620 lines the scale is 1.5 and the row is 1620 - 4 = 1616; windows of 1080 lines or fewer
  // keep scale 1 and sample 3 rows above the height.
  if (h > 1080) g.scale = h / 1080.0;
  g.row = h - static_cast<int>(3 * g.scale);
  return g;
}

WowClass classifyWow(const PixelReader& read) {
  ColorRef first = read(1);
  bool mark = isMagenta(first) || isBlack(first);
  bool cyan = false, green = false;
  for (int x = 6; x <= 63; ++x) {
    ColorRef c = read(x);
    cyan = cyan || isCyan(c);
    green = green || isGreen(c);
  }
  return {mark && cyan, mark && cyan && green};
}

bool ingameScan(const PixelReader& read) {
  for (int x = 6; x <= 63; ++x) {
    ColorRef c = read(x);
    if (isCyan(c) || isOrange(c)) return true;
  }
  return false;
}

std::array<double, 4> consPoints(const PixelReader& read) {
  int first = -1, last = -1;
  for (int x = 0; x <= 199; ++x) {
    bool cyan = isCyan(read(x));
    if (first < 0) {
      if (cyan) first = last = x;
    } else if (cyan) {
      last = x;
    } else {
      break;
    }
  }
  // A run under four positions, or none at all, is too short to measure a cell width from.
  if (first < 0 || last - first < 3) return {36, 44, 52, 60};
  double run = last - first + 1;
  std::array<double, 4> at{};
  // Aims at cell centres: a cyan run from 6 to 13 is 8 wide, so the cells start at 14 and the
  // samples fall at 18, 26, 34 and 42.
  for (int i = 0; i < 4; ++i) at[i] = last + 1 + run * 0.125 * (8 * i + 4);
  return at;
}

namespace {
std::mutex wowConsLock;
WowCons wowCons;  // under wowConsLock
}  // namespace

void readWowCons(const PixelReader& read) {
  WowCons got;
  for (int i = 0; const double x : consPoints(read)) {
    ColorRef c = read(x);
    got.cells[i++] = isWhite(c);
    // A sample that is neither white nor dark counts as an unset cell and does not make the read
    // valid.
    got.valid = got.valid || isWhite(c) || isDark(c);
  }
  // Sampling is finished by now, so the lock is held only for the copy and readers never see a
  // half-filled set.
  std::lock_guard lock(wowConsLock);
  wowCons = got;
}

WowCons wowConsNow() {
  std::lock_guard lock(wowConsLock);
  return wowCons;
}

}  // namespace host::game
