/*
 * Runs emulator console programs and gives their output back as UTF-8 text with an error beside
 * it.
 */
#include "emulators/console.h"

#include "base/strings.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/text.h"

namespace host {

std::string decodeConsoleText(const std::string& bytes) {
  if (isValidUtf8(bytes)) return bytes;
  auto decoded = platform::gbkToUtf8(bytes);
  return decoded ? *decoded : bytes;
}

ConsoleOutput runConsole(const std::string& program, const std::vector<std::string>& args, bool combined,
                         std::chrono::milliseconds limit) {
  platform::ProcessSpec cmd;
  cmd.program = program;
  cmd.args = args;
  cmd.output = combined ? platform::OutputMode::Combined : platform::OutputMode::Separate;
  cmd.killTree = true;
  auto run = platform::runProcess(cmd, limit);
  // When runProcess fails there is no text to give. A run that ended with an error still keeps its
  // output, which handleEmuAct puts into its failure replies.
  if (!run.ok()) return {"", run.err};
  return {decodeConsoleText(run.value.out), platform::runOutcome(run.value, platform::baseName(program))};
}

}  // namespace host
