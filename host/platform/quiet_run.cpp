/*
 * Runs a program without a visible window and waits for it to end. One entry point drops the
 * output and turns a timeout or non-zero exit into an Error; the other returns the output and
 * leaves judging the exit status to the caller.
 */
#include "platform/app_process.h"
#include "platform/system.h"

namespace host::platform {

namespace {

ProcessSpec hiddenChild(const std::string& program, const std::vector<std::string>& args, OutputMode output) {
  ProcessSpec cmd;
  cmd.program = program;
  cmd.args = args;
  cmd.output = output;
  return cmd;  // visibleWindow stays false: hidden, CREATE_NO_WINDOW on Windows
}

}  // namespace

Error quietRun(const std::string& program, const std::vector<std::string>& args) {
  auto run = runProcess(hiddenChild(program, args, OutputMode::Discard));
  if (!run.ok()) return run.err;
  return runOutcome(run.value, baseName(program));
}

Result<RunOutput> quietRunOutput(const std::string& program, const std::vector<std::string>& args) {
  return runProcess(hiddenChild(program, args, OutputMode::Combined));
}

}  // namespace host::platform
