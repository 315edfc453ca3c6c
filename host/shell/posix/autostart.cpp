/*
 * Keeps one desktop entry in the user's XDG autostart folder, which desktop sessions read at
 * login; both writing and removing also clear the entry under the former name.
 */
#include "shell/autostart.h"

#include "platform/folders.h"
#include "platform/system.h"

namespace host {

namespace {

std::string autostartDir() {
  auto xdg = platform::getEnv("XDG_CONFIG_HOME");
  std::string config = xdg && !xdg->empty() ? *xdg : platform::joinPath(platform::getEnv("HOME").value_or("."), ".config");
  return platform::joinPath(config, "autostart");
}

}  // namespace

void writeAutostart(const std::string& target) {
  std::string dir = autostartDir();
  platform::makeDirs(dir);
  platform::writeFile(platform::joinPath(dir, "corvane.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Corvane\nExec=" + desktopExec(target) + "\n");
  // An entry left under the former name would be a second program start at login, so it goes even
  // when autostart stays on.
  removeFormerAutostart();
}

void removeAutostart() {
  platform::removeFile(platform::joinPath(autostartDir(), "corvane.desktop"));
  removeFormerAutostart();
}

void removeFormerAutostart() { platform::removeFile(platform::joinPath(autostartDir(), "harbolt.desktop")); }

}  // namespace host
