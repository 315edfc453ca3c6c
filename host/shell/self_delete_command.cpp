#include "shell/self_delete.h"

namespace host {

std::string selfDeleteCommand(const std::string& fileName) {
  return "cmd /C for /L %i in (1,1,30) do @(ping -n 2 127.0.0.1 >nul & del /F /Q \"" + fileName +
         "\" 2>nul & if not exist \"" + fileName + "\" exit)";
}

bool plainFileName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace host
