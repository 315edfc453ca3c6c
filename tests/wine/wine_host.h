#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devicesim_harness.h"
#include "platform/process.h"
#include "posix/xvfb.h"
#include "test_folder.h"

namespace host::test {

// The Windows program under wine next to the device simulator: host.exe -dev with the Windows stand-ins
// (adb.exe, ldconsole.exe, MuMuManager.exe, netstat.exe) and the Windows ffmpeg.exe in its tools folder and on
// its PATH, listening on a free loopback port. Everything is checked from the Linux side.
class WineHost {
 public:
  // The Windows build folder (host.exe, standins/) and ffmpeg.exe come from CORVANE_WINDOWS_BUILD and
  // CORVANE_WINDOWS_FFMPEG. Null with *error set when anything fails to start.
  static std::unique_ptr<WineHost> start(std::string* error);
  ~WineHost();

  devicesim::SimulatorProcess& sim() { return *sim_; }
  // http://127.0.0.1:PORT followed by target.
  std::string url(const std::string& target) const;
  std::string wsUrl(const std::string& target) const;
  int port() const { return port_; }
  // What host.exe wrote to its standard output and error so far.
  std::string log() const;
  const std::string& windowsBuild() const { return windowsBuild_; }
  const std::string& ffmpeg() const { return ffmpeg_; }
  // Runs a Windows program under the same wine prefix; output combined.
  Result<platform::RunOutput> runWindows(const std::string& exe, const std::vector<std::string>& args,
                                         bool separateOutput = false) const;

  // The X display wine draws on (an Xvfb of the suite's own), e.g. ":91".
  const std::string& display() const { return display_; }

  // A Linux path as wine's Z: drive shows it.
  static std::string windowsPath(const std::string& linuxPath);

 private:
  WineHost() = default;
  std::string prepareTools(std::string* error);
  bool startDisplay(std::string* error);

  std::unique_ptr<devicesim::SimulatorProcess> sim_;
  TempFolder prefix_;
  std::string windowsBuild_, ffmpeg_;
  int port_ = 0;
  std::string display_;
  std::unique_ptr<test::Xvfb> xvfb_;
  std::unique_ptr<platform::Process> host_;
  std::thread logReader_;
  mutable std::mutex logMu_;
  std::string log_;
};

}  // namespace host::test
