#include <string>

#include "platform/system.h"

namespace host {

// Everything lies in the system folder; PowerShell in its own folder below it.
std::string systemProgramPath(const std::string& name) {
  if (name == "powershell") {
    std::string cmd = platform::systemProgram("cmd");
    return platform::joinPath(platform::dirName(cmd), "WindowsPowerShell\\v1.0\\powershell.exe");
  }
  return platform::systemProgram(name);
}

}  // namespace host
