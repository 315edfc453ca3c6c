/*
 * Holds the one settings object through which the shell reaches its process start, exit and
 * message box. It is built with the real platform functions on first use and handed out by
 * reference, so a replacement made there affects later calls. The helpers below read it anew on
 * each call.
 */
#include "shell/shell_settings.h"

#include <cstdio>
#include <cstdlib>

#include "platform/app_process.h"
#include "platform/system.h"
#include "shell/app_info.h"

namespace host {

namespace {

ShellSettings defaults() {
  ShellSettings s;
  s.elevated = platform::isElevated;
  s.startExe = [](const std::string& exe, const std::vector<std::string>& args) {
    platform::DetachedSpec spec;
    spec.program = exe;
    spec.args = args;
    return platform::startDetached(spec);
  };
  // At once: the server's and the loops' threads still run, so no static may be destroyed under them.
  s.exitProcess = [](int code) {
    // _Exit skips the usual flushing of C streams, so buffered output would be lost without this.
    std::fflush(nullptr);
    std::_Exit(code);
  };
  s.messageBox = [](const std::string& text, unsigned flags) { return platform::msgBox(kAppCaption, text, flags); };
  return s;
}

}  // namespace

ShellSettings& shellSettings() {
  // Initialised once even when threads race here; later changes to the fields have no lock.
  static ShellSettings settings = defaults();
  return settings;
}

std::string runningExe() {
  if (!shellSettings().exePath.empty()) return shellSettings().exePath;
  return platform::executablePath().value;
}

bool runsElevated() { return shellSettings().elevated(); }

int showBox(const std::string& text, unsigned flags) { return shellSettings().messageBox(text, flags); }

}  // namespace host
