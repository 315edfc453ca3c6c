#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/lines.h"
#include "desktop/window_target.h"
#include "platform/process.h"
#include "support/standins.h"
#ifndef _WIN32
#include "posix/xvfb.h"
#endif

namespace host::test {

// Why the stand-in has no display to show on (empty: it has one): on Linux the tests' shared Xvfb.
inline std::string noStandInDisplay() {
#ifdef _WIN32
  return "";
#else
  std::string error;
  return sharedTestDisplay(&error).empty() ? error : "";
#endif
}

// The game window stand-in (sim/standins/wowstrip) as a child: its window id once it painted, the lines it
// printed (right button presses and releases), and commands on its standard input.
class WowStrip {
 public:
  // Starts the stand-in with args (see strip_picture.h); as, when given, is where it runs from: a copy of it
  // there (the game is told by its program file's name); display, when given, the X display it shows on
  // instead of the test's. Check ok() before use.
  explicit WowStrip(std::vector<std::string> args, const std::string& as = "", const std::string& display = "") {
    std::string program = standinProgram("wowstrip");
    if (!as.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(std::filesystem::u8path(as).parent_path(), ec);
      std::filesystem::copy_file(std::filesystem::u8path(program), std::filesystem::u8path(as),
                                 std::filesystem::copy_options::overwrite_existing, ec);
      if (ec) {
        error_ = "copy to " + as + ": " + ec.message();
        return;
      }
      program = as;
    }
    if (!display.empty()) {
      args.insert(args.begin(), {"DISPLAY=" + display, program});
      program = "env";
    }
    auto started = platform::startProcess({.program = program,
                                           .args = std::move(args),
                                           .output = platform::OutputMode::OutputOnly,
                                           .stdinPipe = true,
                                           .visibleWindow = true});
    if (!started.ok()) {
      error_ = started.err.text();
      return;
    }
    process_ = std::move(started.value);
    reader_ = std::thread([this] { readLines(); });
    std::string ready = waitLine("ready ");
    if (ready.empty()) {
      error_ = "no window from the stand-in";
      return;
    }
    window_ = std::stoull(ready.substr(6));
  }
  ~WowStrip() {
    if (process_) {
      process_->kill();
      process_->wait();
    }
    if (reader_.joinable()) reader_.join();
  }
  WowStrip(const WowStrip&) = delete;
  WowStrip& operator=(const WowStrip&) = delete;

  bool ok() const { return window_ != 0; }
  const std::string& error() const { return error_; }
  desktop::WindowHandle window() const { return window_; }
  std::string winId() const { return "w" + std::to_string(window_); }

  // Runs a command ("minimise", "restore", "cover X Y W H", "uncover"), true once the stand-in did it.
  bool command(const std::string& line) {
    if (!process_ || process_->stdinPipe()->write(line + "\n")) return false;
    return !waitLine("ok " + line).empty();
  }
  // Ends the stand-in as a player closes the game.
  void quit() {
    if (process_) process_->stdinPipe()->close();
    if (process_) process_->wait();
  }

  // The first line not yet taken that starts with prefix, waiting for it; empty when none came in time.
  std::string waitLine(const std::string& prefix, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mu_);
    std::string found;
    cv_.wait_for(lock, limit, [&] {
      for (auto it = lines_.begin(); it != lines_.end(); ++it)
        if (it->rfind(prefix, 0) == 0) {
          found = *it;
          lines_.erase(it);
          return true;
        }
      return ended_;
    });
    return found;
  }

 private:
  void readLines() {
    forEachLine(*process_->stdoutPipe(), [this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
      cv_.notify_all();
    }, LongLine::Skipped);
    std::lock_guard lock(mu_);
    ended_ = true;
    cv_.notify_all();
  }

  std::unique_ptr<platform::Process> process_;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;  // under mu_
  bool ended_ = false;              // under mu_
  desktop::WindowHandle window_ = 0;
  std::string error_;
};

}  // namespace host::test
