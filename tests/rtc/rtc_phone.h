/*
 * Runs a Node script as a child process and exchanges one JSON message per line with it. A
 * successful start launches the child and then a reader thread, which parses its output into a
 * shared backlog. Callers take messages out of that backlog by their "t" field with waitFor or
 * drain, while send writes to the child's stdin. One mutex guards the backlog and the end flag,
 * and a condition variable wakes waiters when either changes.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/json.h"
#include "core/lines.h"
#include "platform/process.h"
#include "platform/system.h"

namespace host::test {

// A phone of tests/browser as a child process speaking JSON lines: the werift one (rtc_phone.js) or
// chromium (chromium_phone.js).
class rtcPhone {
 public:
  // options: rtc_phone.js's argument (offered codecs). Null with *why when node or werift is missing.
  static std::unique_ptr<rtcPhone> start(const Json& options, std::string* why,
                                         const std::string& script = "rtc_phone.js") {
    const std::string dir = std::string(CORVANE_SOURCE_DIR) + "/tests/browser";
    if (platform::findOnPath("node").empty()) {
      *why = "node is not installed";
      return nullptr;
    }
    if (!std::filesystem::exists(dir + "/node_modules/werift") ||
        !std::filesystem::exists(dir + "/node_modules/playwright-core")) {
      *why = "werift and playwright-core are not installed (npm ci --prefix tests/browser)";
      return nullptr;
    }
    platform::ProcessSpec cmd;
    cmd.program = "node";
    // Null options become "{}", so the script gets a JSON argument in either case.
    cmd.args = {dir + "/" + script, options.is_null() ? "{}" : jsonWrite(options)};
    cmd.output = platform::OutputMode::OutputOnly;
    cmd.stdinPipe = true;
    cmd.endWithHost = true;
    auto started = platform::startProcess(cmd);
    if (!started.ok()) {
      *why = started.err.text();
      return nullptr;
    }
    std::unique_ptr<rtcPhone> phone(new rtcPhone(std::move(started.value)));
    // Started only after construction, since readLines uses the mutex and the backlog; the raw
    // pointer stays valid because the destructor joins the thread.
    phone->reader_ = std::thread([p = phone.get()] { p->readLines(); });
    return phone;
  }

  ~rtcPhone() {
    child_->kill();
    child_->wait();
    // The join comes last because readLines returns only once the child's output has ended.
    reader_.join();
  }

  // Removes and gives the first message of type t (that also satisfies match) arriving within limit.
  std::optional<Json> waitFor(std::string_view t, std::chrono::milliseconds limit,
                              const std::function<bool(const Json&)>& match = {}) {
    std::unique_lock lock(mu_);
    std::optional<Json> found;
    // The predicate runs with the lock held and takes the match out itself. Messages that do not
    // match stay for later calls. The backlog is searched before ended_ is looked at, so a message
    // sent just before the child's exit is still found; on a timeout or an ended child the result
    // is empty.
    arrived_.wait_for(lock, limit, [&] {
      for (auto it = messages_.begin(); it != messages_.end(); ++it) {
        if ((*it).value("t", "") == t && (!match || match(*it))) {
          found = std::move(*it);
          messages_.erase(it);
          return true;
        }
      }
      return ended_;
    });
    return found;
  }

  // Messages of type t received so far, removed from the backlog.
  std::vector<Json> drain(std::string_view t) {
    std::lock_guard lock(mu_);
    std::vector<Json> out;
    for (auto it = messages_.begin(); it != messages_.end();) {
      if ((*it).value("t", "") == t) {
        out.push_back(std::move(*it));
        it = messages_.erase(it);
      } else {
        ++it;
      }
    }
    return out;
  }

  void send(const Json& message) { child_->stdinPipe()->write(jsonWrite(message) + "\n"); }

 private:
  explicit rtcPhone(std::unique_ptr<platform::Process> child) : child_(std::move(child)) {}

  void readLines() {
    forEachLine(*child_->stdoutPipe(), [this](std::string_view line) {
      auto parsed = jsonRead(line);
      // A line that is not JSON is dropped, so stray output cannot reach a waiter.
      if (!parsed.ok()) return;
      std::lock_guard lock(mu_);
      messages_.push_back(std::move(parsed.value));
      arrived_.notify_all();
    }, LongLine::Skipped);
    std::lock_guard lock(mu_);
    // Wakes waiters at once when the child is gone, rather than letting them sit out their limit.
    ended_ = true;
    arrived_.notify_all();
  }

  std::unique_ptr<platform::Process> child_;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable arrived_;
  std::deque<Json> messages_;
  bool ended_ = false;
};

}  // namespace host::test
