#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/annexb_split.h"
#include "stream/frame.h"

namespace host::desktop {

using host::splitAnnexB;

// Cuts a continuous Annex-B stream into access units at its access-unit delimiters. A unit is given out only
// once the delimiter that follows it has arrived, so the last one of a stream never is.
class AccessUnitCutter {
 public:
  // Appends chunk and calls onUnit with each access unit it completes; the view lasts for the call only.
  template <class OnUnit>
  void feed(std::string_view chunk, OnUnit&& onUnit) {
    append(chunk);
    std::string_view unit;
    while (nextUnit(unit)) onUnit(unit);
  }

 private:
  void append(std::string_view chunk);
  bool nextUnit(std::string_view& unit);

  std::string pending_;
  size_t start_ = 0;  // where the unsent bytes begin; consumed bytes are dropped in bulk, not per unit
  size_t scan_ = 0;   // the first boundary candidate not yet examined
};

// One access unit as viewer messages: the parameter sets and the picture, each re-prefixed 00 00 00 01 and
// framed; null when the unit has none. Delimiters are dropped; an IDR slice makes the picture a key frame.
struct FramedUnit {
  videoMsg config;
  videoMsg picture;
  bool key = false;
};
FramedUnit frameAccessUnit(std::string_view unit, std::uint64_t ptsMicros, double wallMillis);

}  // namespace host::desktop
