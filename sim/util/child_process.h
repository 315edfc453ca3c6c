#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "util/socket.h"

namespace devicesim {

// A started child program with optional pipes on its standard output and standard error.
class ChildProcess {
 public:
  struct Options {
    bool pipeStdout = true;
    bool pipeStderr = false;  // when false, standard error goes to /dev/null unless inheritStderr
    bool inheritStderr = false;
    bool inheritStdout = false;
  };

  ChildProcess() = default;
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ~ChildProcess();

  // argv[0] is looked up on PATH when it holds no slash. Empty error on success.
  static ChildProcess start(const std::vector<std::string>& argv, const Options& options, std::string* error);

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  int stdoutFd() const { return stdout_.get(); }
  int stderrFd() const { return stderr_.get(); }
  void kill(int signal);
  // Gives up ownership: the caller waits for the process from now on.
  pid_t release();
  // Waits for the end and gives the exit status (128 + signal for a killed child).
  int wait();

 private:
  pid_t pid_ = -1;
  Fd stdout_;
  Fd stderr_;
};

struct ProgramOutput {
  int exitCode = -1;
  std::string out;
  std::string err;
  std::string startError;
};

// Runs a program to its end, collecting both outputs.
ProgramOutput runProgram(const std::vector<std::string>& argv);

}  // namespace devicesim
