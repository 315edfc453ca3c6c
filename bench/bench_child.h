#pragma once

#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/system.h"

namespace host::bench {

// A child process of this bench (the same program with other arguments), its standard output read line by
// line and its standard input open for lines too. Ends the bench when it cannot start.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    platform::ProcessSpec cmd{.program = platform::executablePath().value,
                              .args = std::move(args),
                              .output = platform::OutputMode::Separate,
                              .stdinPipe = true};
    auto proc = platform::startProcess(cmd);
    if (!proc.ok()) {
      fmt::print(stderr, "child: {}\n", proc.err.text());
      std::exit(1);
    }
    proc_ = std::move(proc.value);
  }
  std::string readLine() {
    char buf[4096];
    while (out_.find('\n') == std::string::npos) {
      auto n = proc_->stdoutPipe()->read(buf, sizeof buf);
      if (!n.ok() || n.value == 0) break;
      out_.append(buf, n.value);
    }
    size_t nl = out_.find('\n');
    std::string line = out_.substr(0, nl);
    out_.erase(0, nl == std::string::npos ? out_.size() : nl + 1);
    return line;
  }
  void writeLine(const std::string& line) { proc_->stdinPipe()->write(line + "\n"); }
  void wait() { proc_->wait(); }

 private:
  std::unique_ptr<platform::Process> proc_;
  std::string out_;
};

}  // namespace host::bench
