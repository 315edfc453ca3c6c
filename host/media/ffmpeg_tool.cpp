#include "media/ffmpeg_tool.h"

#include "core/options.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace host::media {

std::string ffmpegToolFile() {
  return platform::joinPath(options().tools, std::string("ffmpeg") + platform::exeSuffix);
}

std::string ffmpegPath() {
  std::string file = ffmpegToolFile();
  auto info = platform::statPath(file);
  if (info.ok() && info.value.isRegular && info.value.size > kFFmpegMinSize) return file;
#ifndef _WIN32
  // Debian's ffmpeg is a small program over shared libraries, so no size rule applies to it.
  return platform::findOnPath("ffmpeg");
#else
  return "";
#endif
}

}  // namespace host::media
