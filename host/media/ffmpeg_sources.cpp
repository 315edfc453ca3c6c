/*
 * Keeps the download list in a function-local static, so changes made through the returned
 * reference last for later calls. The first entry's digest comes from a build-time macro, the
 * second's from the publisher.
 */
#include "media/ffmpeg_sources.h"

#ifndef CORVANE_FFMPEG_SHA256
#define CORVANE_FFMPEG_SHA256 ""
#endif

namespace host::media {

std::vector<ffSource>& ffSources() {
  static std::vector<ffSource> list = {
      {"https://github.com/GyanD/codexffmpeg/releases/download/9.1/ffmpeg-9.1-essentials_build.zip",
       CORVANE_FFMPEG_SHA256, ""},
      {"https://www.gyan.dev/ffmpeg/builds/ffmpeg-release-essentials.zip", "",
       "https://www.gyan.dev/ffmpeg/builds/ffmpeg-release-essentials.zip.sha256"},
  };
  return list;
}

}  // namespace host::media
