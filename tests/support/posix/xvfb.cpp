#include "posix/xvfb.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/system.h"

namespace fs = std::filesystem;

namespace host::test {

namespace {

std::string lockFile(int n) { return "/tmp/.X" + std::to_string(n) + "-lock"; }
std::string socketFile(int n) { return "/tmp/.X11-unix/X" + std::to_string(n); }

// A lock left by a server that was killed (a killed Xvfb cannot remove it) frees its display number.
bool takenByALiveServer(int n) {
  std::ifstream in(lockFile(n));
  if (!in) return false;
  long pid = 0;
  in >> pid;
  if (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) return true;
  std::error_code ec;
  fs::remove(lockFile(n), ec);
  fs::remove(socketFile(n), ec);
  return false;
}

}  // namespace

std::unique_ptr<Xvfb> Xvfb::start(const std::string& screen, std::string* error) {
  for (int n = 90; n < 130; ++n) {
    if (takenByALiveServer(n)) continue;
    std::string display = ":" + std::to_string(n);
    auto started = platform::startProcess({.program = "Xvfb",
                                           .args = {display, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                                           .output = platform::OutputMode::Discard});
    if (!started.ok()) {
      *error = "cannot start Xvfb: " + started.err.text();
      return nullptr;
    }
    std::unique_ptr<Xvfb> x(new Xvfb());
    x->process_ = std::move(started.value);
    for (int i = 0; i < 100; ++i) {
      if (fs::exists(socketFile(n))) {
        x->display_ = display;
        x->number_ = n;
        return x;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Another server took the number first: its lock file now exists, try the next.
  }
  *error = "no free X display for Xvfb";
  return nullptr;
}

Xvfb::~Xvfb() {
  if (process_) {
    process_->kill();
    process_->wait();
    // Killed at once, the server leaves its lock and socket behind.
    std::error_code ec;
    fs::remove(lockFile(number_), ec);
    fs::remove(socketFile(number_), ec);
  }
}

std::string sharedTestDisplay(std::string* error) {
  static std::mutex mu;
  static std::unique_ptr<Xvfb> shared;
  static std::string failure;
  std::lock_guard lock(mu);
  if (!shared && failure.empty()) {
    shared = Xvfb::start("1280x720x24", &failure);
    if (shared) platform::setEnv("DISPLAY", shared->display());
  }
  if (!shared) *error = failure;
  return shared ? shared->display() : "";
}

}  // namespace host::test
