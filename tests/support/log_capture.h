#pragma once

#include <string>
#include <vector>

#include "base/log.h"
#include "base/strings.h"
#include "platform/system.h"

namespace host::test {

// Sends the process log to a temporary file while it lives, so a test can read the lines written.
class LogCapture {
 public:
  LogCapture() : path_(platform::createTempFile("hostlog").value) { setLogFile(path_); }
  ~LogCapture() {
    setLogToStderr();
    platform::removeFile(path_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The lines so far, each without its time of day.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (auto& line : split(platform::readFile(path_).value, '\n', false))
      out.push_back(line.size() > 9 ? line.substr(9) : line);
    return out;
  }
  std::string text() const { return platform::readFile(path_).value; }
  bool has(const std::string& line) const {
    for (auto& l : lines())
      if (l == line) return true;
    return false;
  }
  int count(const std::string& line) const {
    int n = 0;
    for (auto& l : lines()) n += l == line;
    return n;
  }

 private:
  std::string path_;
};

}  // namespace host::test
