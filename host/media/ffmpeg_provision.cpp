#include <atomic>

#include "media/ffmpeg_tool.h"

namespace host::media {

// Download progress in percent; -1 while no download runs.
static std::atomic<int> ffProgress{-1};

Error ensureFFmpeg() {
  if (!ffmpegPath().empty()) return Error();
  return Error("ffmpeg missing from " + ffmpegToolFile());
}

FFPrep ffPrep() {
  if (!ffmpegPath().empty()) return {};
  int pct = ffProgress.load();
  return {pct < 0 ? 0 : pct, true};
}

}  // namespace host::media
