/*
 * Puts the program at its install path and settles what starts it at log-on. Called again from the
 * installed copy, it copies nothing and just renews the autostart entry if no elevated task
 * exists.
 */
#include "shell/install.h"

#include "platform/app_process.h"
#include "platform/system.h"
#include "shell/app_paths.h"
#include "shell/autostart.h"
#include "shell/elevate.h"
#include "shell/migrate.h"
#include "shell/shell_settings.h"

namespace host {

bool samePath(const std::string& a, const std::string& b) {
  const std::string x = platform::absolutePath(a), y = platform::absolutePath(b);
  return x == y || platform::sameFile(x, y);
}

std::string installSelf() {
  const std::string target = installTarget();
  const std::string exe = runningExe();
  // copyFile writes only the bytes, so the executable mark is set separately, after a copy that
  // succeeded.
  if (!samePath(exe, target) && !copyFile(exe, target)) platform::markExecutable(target);
  if (elevTaskExists()) return target;  // the task starts the host at log-on
  writeAutostart(target);
  return target;
}

}  // namespace host
