#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace host::platform {

// One end of an anonymous pipe to or from a child. Blocking; read gives 0 at end of stream.
class PipeEnd {
 public:
  virtual ~PipeEnd() = default;
  virtual Result<size_t> read(char* buf, size_t n) = 0;
  virtual Error write(std::string_view data) = 0;
  virtual void close() = 0;
};

// How a child's standard output and error are connected.
enum class OutputMode {
  Discard,    // both go nowhere
  Separate,   // stdoutPipe() and stderrPipe()
  Combined,   // both into stdoutPipe(), in the order the child wrote them
  Inherit,    // the host's own standard output and error
  ErrorOnly,  // standard error into stderrPipe(), standard output to the null device
  OutputOnly, // standard output into stdoutPipe(), standard error to the null device
};

struct ProcessSpec {
  std::string program;            // a path, or a bare name looked up on PATH
  std::vector<std::string> args;  // arguments after the program name, passed without a shell
  // Windows only: the whole command line, used as is instead of quoting program and args.
  std::optional<std::string> rawCommandLine;
  std::string workDir;            // empty: the host's own
  OutputMode output = OutputMode::Combined;
  bool stdinPipe = false;         // false: the child reads from the null device
  bool visibleWindow = false;     // Windows: children start hidden (CREATE_NO_WINDOW) unless set
  // kill() ends the child's whole process tree (its own process group on POSIX, a job object on Windows), so
  // a grandchild cannot keep a killed run's output pipe open. Daemons a child starts on purpose (the adb
  // server) leave the tree themselves.
  bool killTree = false;
  // The child ends when the host ends, in any way: on Linux the parent-death signal (SIGKILL when the
  // starting thread ends, so start such a child from a thread that lives as long as the host), on Windows
  // tieToUs before the child runs its first instruction. Not together with killTree on Windows.
  bool endWithHost = false;
};

// A started child program. Destroying the object neither kills nor waits for it.
class Process {
 public:
  virtual ~Process() = default;
  virtual int pid() const = 0;
  // Null when the command asked for no such pipe.
  virtual PipeEnd* stdinPipe() = 0;
  virtual PipeEnd* stdoutPipe() = 0;
  virtual PipeEnd* stderrPipe() = 0;
  // Ends the child at once. Safe from any thread, also after it has exited.
  virtual void kill() = 0;
  // Waits for the child to end and gives its exit status (a child ended by kill(): 128 + SIGKILL on POSIX,
  // 1 on Windows). Several threads may wait; all get the same status.
  virtual Result<int> wait() = 0;
};

Result<std::unique_ptr<Process>> startProcess(const ProcessSpec& cmd);

// Outcome of running a child to its end.
struct RunOutput {
  std::string out;        // standard output (and error, when combined)
  std::string err;        // standard error, when separate
  int exitStatus = -1;
  bool timedOut = false;  // the deadline passed (or the context ended) and the child was killed
};

// The failure a finished run stands for: "<name>: killed, no answer in time" for a run past its deadline,
// "exit status N" for a non-zero exit, none otherwise.
Error runOutcome(const RunOutput& run, std::string_view name);

// Runs the child to its end, collecting its output; with a timeout, the child is killed when it passes.
// The error is set when the child could not start; a non-zero exit status is not an error here. A child
// with stdinPipe set reads end of input at once. A grandchild that keeps the output pipe open keeps the
// run waiting after its parent was killed.
Result<RunOutput> runProcess(const ProcessSpec& cmd,
                             std::optional<std::chrono::milliseconds> timeout = std::nullopt);
// The same, bound to a context: the child is killed when the context ends (timedOut then tells so).
Result<RunOutput> runProcess(const ContextPtr& ctx, const ProcessSpec& cmd);

// Windows: puts a started child into the host's job, made once with kill-on-close and held open for the life
// of the host, so the system ends the child with the host. Errors are ignored; a job that could not be made
// is not tried again. Elsewhere nothing: endWithHost covers it at the start.
void tieToUs(const Process* process);

// Ends every process whose program file is exactly path (Windows: compared without letter case), never the
// host itself; name is its image name without ".exe", which narrows the search. Returns once they have
// ended (or after a few seconds), giving how many were told to end.
int killExeAt(const std::string& name, const std::string& path);

// The Windows command line for program and args, quoted so that CommandLineToArgvW gives them back unchanged.
std::string windowsCommandLine(std::string_view program, const std::vector<std::string>& args);

}  // namespace host::platform
