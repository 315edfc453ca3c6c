#pragma once

#include <string>
#include <vector>

#include "desktop/annexb.h"
#include "platform/process.h"
#include "platform/system.h"

namespace host::test {

// Access units (Annex B) of a libx264 baseline stream of lavfi's `source` (320×240 at 30 per second, 150
// frames), a key frame every 30 with its SPS/PPS; empty with *problem when ffmpeg cannot make it.
inline std::vector<std::string> encodeTestStream(const std::string& source, std::string* problem) {
  std::vector<std::string> out;
  if (platform::findOnPath("ffmpeg").empty()) {
    *problem = "ffmpeg is not installed";
    return out;
  }
  auto path = platform::createTempFile("rtc", ".h264");
  platform::ProcessSpec cmd;
  cmd.program = "ffmpeg";
  cmd.args = {"-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", "150",
              "-pix_fmt", "yuv420p", "-c:v", "libx264", "-profile:v", "baseline", "-g", "30", "-x264-params",
              "repeat-headers=1", "-bsf:v", "h264_metadata=aud=insert", "-f", "h264", path.value};
  auto run = platform::runProcess(cmd, std::chrono::seconds(60));
  auto data = platform::readFile(path.value);
  platform::removeFile(path.value);
  if (!run.ok() || run.value.exitStatus != 0 || !data.ok()) {
    *problem = "ffmpeg could not make the stream";
    return out;
  }
  desktop::AccessUnitCutter cutter;
  cutter.feed(data.value, [&](std::string_view unit) { out.emplace_back(unit); });
  return out;
}

// lavfi's moving test picture. Made once per run.
inline const std::vector<std::string>& testStreamUnits(std::string* why) {
  static std::string problem;
  static const std::vector<std::string> units = encodeTestStream("testsrc=size=320x240:rate=30", &problem);
  *why = problem;
  return units;
}

// A still picture of four quadrants: red top left, lime top right, blue bottom left, white bottom right.
struct quadrant {
  int x, y;
  int r, g, b;
};
inline const quadrant kQuadrants[] = {
    {80, 60, 255, 0, 0}, {240, 60, 0, 255, 0}, {80, 180, 0, 0, 255}, {240, 180, 255, 255, 255}};
inline const std::vector<std::string>& quadrantStreamUnits(std::string* why) {
  static std::string problem;
  static const std::vector<std::string> units = encodeTestStream(
      "color=c=red:size=320x240:rate=30,drawbox=x=160:y=0:w=160:h=120:color=lime:t=fill,"
      "drawbox=x=0:y=120:w=160:h=120:color=blue:t=fill,drawbox=x=160:y=120:w=160:h=120:color=white:t=fill",
      &problem);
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
