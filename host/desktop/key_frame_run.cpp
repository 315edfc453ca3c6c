/*
 * Collects a replayable run of pictures that begins with a key frame.
 */
#include "desktop/key_frame_run.h"

namespace host::desktop {

void KeyFrameRun::clear() {
  run_.clear();
  bytes_ = 0;
}

void KeyFrameRun::add(const videoMsg& picture, bool key) {
  if (key) {
    clear();
    dropped_ = false;
  } else if (dropped_) {
    return;
  }
  const auto size = static_cast<std::int64_t>(picture->size());
  // A key frame larger than maxBytes_ also lands here, leaving nothing to replay.
  if (run_.size() + 1 > maxMessages_ || bytes_ + size > maxBytes_) {
    clear();
    dropped_ = true;
    return;
  }
  run_.push_back(picture);
  bytes_ += size;
}

}  // namespace host::desktop
