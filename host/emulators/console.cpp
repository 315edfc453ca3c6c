#include "emulators/console.h"

#include "base/strings.h"
#include "platform/process.h"
#include "platform/text.h"

namespace host {

std::string decodeConsoleText(const std::string& bytes) {
  if (isValidUtf8(bytes)) return bytes;
  auto decoded = platform::gbkToUtf8(bytes);
  return decoded ? *decoded : bytes;
}

ConsoleOutput runConsole(const std::string& program, const std::vector<std::string>& args, bool combined) {
  platform::ProcessSpec cmd;
  cmd.program = program;
  cmd.args = args;
  cmd.output = combined ? platform::OutputMode::Combined : platform::OutputMode::Separate;
  auto run = platform::runProcess(cmd);
  if (!run.ok()) return {"", run.err};
  ConsoleOutput result{decodeConsoleText(run.value.out), {}};
  if (run.value.exitStatus != 0) result.err = Error("exit status " + std::to_string(run.value.exitStatus));
  return result;
}

}  // namespace host
