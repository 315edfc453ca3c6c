#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/process.h"
#include "platform/system.h"

namespace host::test {

// A program that plays a 1 kHz tone into the default sink of the sound server in PULSE_SERVER: a copy (not a
// link, which /proc would resolve) of ffmpeg under the file name given, so that the mixer shows that name.
// Ended when the object goes away.
class TonePlayer {
 public:
  static std::unique_ptr<TonePlayer> start(const std::string& folder, const std::string& fileName,
                                           std::string* error) {
    std::string ffmpeg = platform::findOnPath("ffmpeg");
    if (ffmpeg.empty()) {
      *error = "no ffmpeg on PATH";
      return nullptr;
    }
    std::string copy = platform::joinPath(folder, fileName);
    std::error_code ec;
    if (!std::filesystem::exists(copy))
      std::filesystem::copy_file(ffmpeg, copy, ec);
    if (ec) {
      *error = ec.message();
      return nullptr;
    }
    platform::ProcessSpec cmd;
    cmd.program = copy;
    cmd.args = {"-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i", "sine=frequency=1000",
                "-f", "pulse", "default"};
    cmd.output = platform::OutputMode::Discard;
    cmd.endWithHost = true;
    auto started = platform::startProcess(cmd);
    if (!started.ok()) {
      *error = started.err.text();
      return nullptr;
    }
    return std::unique_ptr<TonePlayer>(new TonePlayer(std::move(started.value)));
  }

  ~TonePlayer() {
    process_->kill();
    process_->wait();
  }

  std::uint32_t pid() const { return std::uint32_t(process_->pid()); }

 private:
  explicit TonePlayer(std::unique_ptr<platform::Process> p) : process_(std::move(p)) {}
  std::unique_ptr<platform::Process> process_;
};

}  // namespace host::test
