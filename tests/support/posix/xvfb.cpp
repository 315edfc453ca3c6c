#include "posix/xvfb.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/system.h"

namespace fs = std::filesystem;

namespace host::test {

std::unique_ptr<Xvfb> Xvfb::start(const std::string& screen, std::string* error) {
  for (int n = 90; n < 130; ++n) {
    if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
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
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
        x->display_ = display;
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
