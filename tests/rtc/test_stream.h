#pragma once

#include <string>
#include <vector>

#include "desktop/annexb.h"
#include "platform/process.h"
#include "platform/system.h"

namespace host::test {

// Access units (Annex B) of a short libx264 baseline stream, 320×240 at 30 per second, a key frame every
// 30 with its SPS/PPS; empty with *why when ffmpeg cannot make it. Made once per run.
inline const std::vector<std::string>& testStreamUnits(std::string* why) {
  static std::string problem;
  static const std::vector<std::string> units = [] {
    std::vector<std::string> out;
    if (platform::findOnPath("ffmpeg").empty()) {
      problem = "ffmpeg is not installed";
      return out;
    }
    auto path = platform::createTempFile("rtc", ".h264");
    platform::ProcessSpec cmd;
    cmd.program = "ffmpeg";
    cmd.args = {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30", "-frames:v", "150",
                "-pix_fmt", "yuv420p", "-c:v", "libx264", "-profile:v", "baseline", "-g", "30", "-x264-params",
                "repeat-headers=1", "-bsf:v", "h264_metadata=aud=insert", "-f", "h264", path.value};
    auto run = platform::runProcess(cmd, std::chrono::seconds(60));
    auto data = platform::readFile(path.value);
    platform::removeFile(path.value);
    if (!run.ok() || run.value.exitStatus != 0 || !data.ok()) {
      problem = "ffmpeg could not make the stream";
      return out;
    }
    desktop::AccessUnitCutter cutter;
    cutter.feed(data.value, [&](std::string_view unit) { out.emplace_back(unit); });
    return out;
  }();
  *why = problem;
  return units;
}

// True when the unit holds an IDR slice (NAL type 5).
inline bool isKeyUnit(const std::string& unit) {
  for (std::string_view nal : desktop::splitAnnexB(unit))
    if (!nal.empty() && (nal[0] & 0x1f) == 5) return true;
  return false;
}

}  // namespace host::test
