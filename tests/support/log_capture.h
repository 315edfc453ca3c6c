/*
 * Redirects the process-wide log to a temporary file and lets a test query what was written there.
 * The constructor and destructor switch the log's target, while the queries keep no state beyond
 * the path: they read the whole file again, so they see lines logged since the last call. The wait
 * methods poll those same queries until enough lines match or the limit passes.
 */
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "platform/system.h"

namespace host::test {

// Sends the process-wide log to a file of its own while the object lives; lines() reads it back without
// the time-of-day prefix.
class LogCapture {
 public:
  LogCapture() : path_(platform::createTempFile("hostlog").value) { setLogFile(path_); }
  ~LogCapture() {
    // The log leaves the file before the file is removed. It ends on stderr whatever its target
    // was before, so an outer capture would not resume.
    setLogToStderr();
    platform::removeFile(path_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::string text = platform::readFile(path_).value;
    // Only text ended by a newline counts, so a half-written last line waits for a later read.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string line = text.substr(start, end - start);
      // Drops eight characters of time and a space: "15:04:05 ready" gives "ready". Lines of nine
      // characters or fewer stay whole.
      out.push_back(line.size() > 9 ? line.substr(9) : line);  // "15:04:05 "
    }
    return out;
  }

  std::string text() const { return platform::readFile(path_).value; }
  bool has(const std::string& line) const { return count(line) > 0; }
  size_t count(const std::string& line) const {
    size_t n = 0;
    for (const auto& l : lines()) n += l == line;
    return n;
  }
  // The lines that begin with prefix.
  std::vector<std::string> starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : lines())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

  // Waits until line has been logged at least times times.
  bool waitFor(const std::string& line, size_t times = 1,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    return waitUntil([&] { return count(line) >= times; }, limit);
  }
  bool waitForStart(const std::string& prefix, size_t times = 1,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    return waitUntil([&] { return starting(prefix).size() >= times; }, limit);
  }

 private:
  template <class Done>
  static bool waitUntil(Done done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  std::string path_;
};

}  // namespace host::test
