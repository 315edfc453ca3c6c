#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/process.h"
#include "platform/system.h"
#include "stream/frame.h"
#include "test_folder.h"
#include "ws_viewer.h"

namespace host::test {

// Video messages until a configuration and then a key frame arrived (and count more after them).
inline std::vector<std::string> collectVideo(ViewerClient& v, size_t extra, std::chrono::milliseconds limit) {
  std::vector<std::string> out;
  bool config = false, key = false;
  size_t after = 0;
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end && (!key || after < extra)) {
    auto m = v.next(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
    if (!m) break;
    if (!m->binary) continue;
    int flags = (unsigned char)m->data[0];
    if (flags & 1) config = true;
    if (config && (flags & 2)) key = true;
    if (config) out.push_back(m->data);
    if (key && !(flags & 2)) ++after;
  }
  return out;
}

struct ProbedVideo {
  int width = 0, height = 0, frames = 0;
  std::string report;  // ffprobe's own output, for failure messages
};

// Decodes the H.264 payloads of video messages with ffprobe. Messages without a payload count as a fault.
inline ProbedVideo probeVideo(const std::vector<std::string>& messages) {
  TempFolder folder;
  std::string file = platform::joinPath(folder.path(), "stream.h264");
  {
    std::ofstream out(file, std::ios::binary);
    for (const auto& m : messages) {
      if (m.size() <= frameHeaderLen) return {0, 0, 0, "a video message without payload"};
      out << m.substr(frameHeaderLen);
    }
  }
  platform::ProcessSpec probe{.program = "ffprobe",
                              .args = {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                       "stream=width,height,nb_read_frames", "-of", "json", file},
                              .output = platform::OutputMode::Separate};
  auto run = platform::runProcess(probe, std::chrono::seconds(30));
  if (!run.ok()) return {0, 0, 0, run.err.text()};
  ProbedVideo result;
  result.report = run.value.out + run.value.err;
  auto doc = jsonRead(run.value.out);
  if (!doc.ok() || !doc.value["streams"].is_array() || doc.value["streams"].empty()) return result;
  const Json& info = doc.value["streams"][0];
  result.width = info.value("width", 0);
  result.height = info.value("height", 0);
  result.frames = info.contains("nb_read_frames") ? std::stoi(info["nb_read_frames"].get<std::string>()) : 0;
  return result;
}

// ffprobe's stream entries (e.g. "width,height,nb_read_frames", frames counted) of a video file as one CSV line;
// ffprobe's error output instead when it fails.
inline std::string probeStreams(const std::string& file, const std::string& entries) {
  platform::ProcessSpec probe{.program = "ffprobe",
                              .args = {"-v", "error", "-count_frames", "-show_entries", "stream=" + entries, "-of",
                                       "csv=p=0", file},
                              .output = platform::OutputMode::Separate};
  auto run = platform::runProcess(probe, std::chrono::seconds(30));
  if (!run.ok()) return run.err.text();
  return run.value.exitStatus == 0 ? run.value.out : run.value.err;
}

}  // namespace host::test
