#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace host::media {

// The tools folder's file counts as the media tool only above this size; a smaller one is a broken download.
constexpr std::uint64_t kFFmpegMinSize = 1048576;

// The tools folder's ffmpeg ("ffmpeg.exe" on Windows) in the -tools folder.
std::string ffmpegToolFile();

// The ffmpeg every run uses: the tools folder's when present; on Linux otherwise the first "ffmpeg" on PATH
// (no size rule there); empty when there is none.
std::string ffmpegPath();

// Makes sure ffmpegPath() names a tool, downloading it once when it is missing. Callers arriving during a
// download wait for it.
Error ensureFFmpeg();

// Whether the tool still has to be provided, and the download's percentage (0 when not known).
struct FFPrep {
  int pct = 0;
  bool needed = false;
};
FFPrep ffPrep();

}  // namespace host::media
