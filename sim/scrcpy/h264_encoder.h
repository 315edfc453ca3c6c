#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "scrcpy/annexb.h"
#include "scrcpy/server_options.h"
#include "util/child_process.h"

namespace devicesim {

// Real H.264 from ffmpeg's libx264: a moving test pattern, encoded at the pace of its frame rate.
class H264Encoder {
 public:
  // Empty error on success.
  std::string start(const VideoSettings& settings);
  // Blocks until the next access unit; nullopt when the encoder ended or was interrupted.
  std::optional<AccessUnit> next();
  // From any thread: ends the encoder so that next() returns.
  void interrupt();
  void stop();

  // Ends every running encoder and waits for it; used when the simulator exits so that no ffmpeg outlives it.
  static void stopAll();

 private:
  std::mutex mu_;  // guards child_ against interrupt()
  ChildProcess child_;
  int stdoutFd_ = -1;
  AccessUnitSplitter splitter_;
  bool ended_ = false;
};

}  // namespace devicesim
