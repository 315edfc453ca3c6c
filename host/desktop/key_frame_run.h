#pragma once

#include <cstdint>
#include <vector>

#include "stream/viewer.h"

namespace host::desktop {

// The pictures since the last key frame, so that a viewer joining a running capture starts at once instead
// of waiting up to a key-frame interval. Bounded so that what a joiner is given first leaves room in its queue
// and its window: past the bounds the run is dropped, and joiners wait for the next key frame.
class KeyFrameRun {
 public:
  KeyFrameRun(size_t maxMessages, std::int64_t maxBytes) : maxMessages_(maxMessages), maxBytes_(maxBytes) {}

  // A key frame starts a new run; a later picture extends it while it fits.
  void add(const videoMsg& picture, bool key);
  const std::vector<videoMsg>& messages() const { return run_; }
  std::int64_t bytes() const { return bytes_; }

 private:
  void clear();

  size_t maxMessages_;
  std::int64_t maxBytes_;
  std::vector<videoMsg> run_;
  std::int64_t bytes_ = 0;
  bool dropped_ = true;  // until the first key frame there is nothing to start from
};

}  // namespace host::desktop
