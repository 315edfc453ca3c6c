// A Windows stand-in for one console program (ldconsole.exe, MuMuManager.exe, netstat.exe): forwards the run to
// the device simulator whose settings file lies in the program's folder or a folder above it.
#include <string>
#include <vector>

#include "standins/adb/output.h"
#include "standins/program_env.h"
#include "wire/console_forward.h"

int main(int argc, char** argv) {
  using namespace devicesim;
  standin::useBinaryOutput();
  std::filesystem::path settings = findSettingsFile(standin::pathFromUtf8(standin::selfPath()).parent_path());
  if (settings.empty()) {
    standin::writeErr(CONSOLE_PROGRAM ": the device simulator is not running (no settings file above " +
                      standin::selfPath() + ")\n");
    return 1;
  }
  ForwardedRun run = forwardConsoleRun(CONSOLE_PROGRAM, settings, standin::utf8Arguments(argc, argv));
  if (!run.error.empty()) {
    standin::writeErr(std::string(CONSOLE_PROGRAM) + ": " + run.error + "\n");
    return 1;
  }
  standin::writeOut(run.out);
  return run.exitCode;
}
