// A helper the process tests start: it starts test_child (beside it) "sleep 30000" with its output discarded,
// tied to itself with endWithHost when its first argument is "tied", prints the sleeper's process id and
// exits at once, leaving the sleeper behind.
#include <cstdio>
#include <string>

#include "platform/process.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  using namespace host::platform;
  auto self = executablePath();
  if (!self.ok()) return 70;
  ProcessSpec cmd;
  cmd.program = joinPath(dirName(self.value), std::string("test_child") + exeSuffix);
  cmd.args = {"sleep", "30000"};
  cmd.output = OutputMode::Discard;
  cmd.endWithHost = argc > 1 && std::string(argv[1]) == "tied";
  auto started = startProcess(cmd);
  if (!started.ok()) {
    std::fprintf(stderr, "%s\n", started.err.text().c_str());
    return 71;
  }
  std::printf("%d\n", started.value->pid());
  std::fflush(stdout);
  return 0;
}
