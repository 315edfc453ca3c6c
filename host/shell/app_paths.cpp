/*
 * Joins fixed names onto an install folder; nothing is created or checked here.
 */
#include "shell/app_paths.h"

#include "platform/system.h"

namespace host {

std::string toolsDirIn(const std::string& folder) { return platform::joinPath(folder, "tool"); }
std::string appLogPath() { return platform::joinPath(appDir(), "corvane.log"); }

}  // namespace host
