/*
 * Force-ends processes running under either image name through taskkill; the PID filter spares the
 * calling process itself.
 */
#include <windows.h>

#include <string>

#include "platform/app_process.h"
#include "shell/other_copies.h"
#include "shell/sys_programs.h"

namespace host {

void endOtherCopies() {
  const std::string filter = "PID ne " + std::to_string(GetCurrentProcessId());
  for (const char* image : {"Harbolt.exe", "Corvane.exe"})
    platform::quietRun(sysProgram("taskkill"), {"/F", "/IM", image, "/FI", filter});
}

}  // namespace host
