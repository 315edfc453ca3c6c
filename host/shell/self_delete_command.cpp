/*
 * The doubled-up %i form is not used, because this is a command line and not a batch file.
 */
#include "shell/self_delete.h"

namespace host {

std::string selfDeleteCommand(const std::string& path) {
  return "cmd /C for /L %i in (1,1,30) do @(ping -n 2 127.0.0.1 >nul & del /F /Q \"" + path +
         "\" 2>nul & if not exist \"" + path + "\" exit)";
}

}  // namespace host
