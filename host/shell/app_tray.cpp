/*
 * Connects the tray menu to the account, install and elevation code, and holds the calling thread
 * while the tray runs. Actions that ask or wait become tasks, so they don't hold up the menu. A
 * refresher task shares the menu and a running flag with this thread, and leaving the tray ends
 * the whole process.
 */
#include "shell/app_tray.h"

#include <atomic>
#include <memory>
#include <thread>

#include "base/task.h"
#include "core/options.h"
#include "platform/app_process.h"
#include "relay/relay_state.h"
#include "shell/account.h"
#include "shell/app_paths.h"
#include "shell/autostart.h"
#include "shell/desktop_open.h"
#include "shell/elevate.h"
#include "shell/install.h"
#include "shell/shell_settings.h"
#include "shell/tray.h"
#include "shell/uninstall.h"

namespace host {

namespace {

TrayActions trayActions(const std::string& target) {
  TrayActions a;
  a.logout = [] { startTask("logout", [] { accountLogout(false); }); };
  a.switchAccount = [] { startTask("switch-account", [] { accountLogout(true); }); };
  a.login = [] { startTask("login", [] { showAccountLogin(false); }); };
  a.manage = [] { openInBrowser("http://" + options().listen + "/local/manage"); };
  a.openLog = [] { openTextFile(appLogPath()); };
  // Goes through installSelf, so no autostart entry is written while an elevated task already
  // starts the host.
  a.autostartOn = [] { installSelf(); };
  a.autostartOff = [] { removeAutostart(); };
  // target is captured by value because the actions outlive this call.
  a.requestElevation = [target] { startTask("elevate", [target] { requestElevation(target); }); };
  a.uninstall = [target] { startUninstall(target); };
  a.quit = [] { endTray(); };
  return a;
}

}  // namespace

void runAppTray(const std::string& target) {
  auto menu = std::make_shared<TrayMenu>(runsElevated(), relayOwnerText(), trayActions(target));
  // Shared, because the refresher may still be asleep when runTray returns: it can wake once more
  // and use the menu before it sees the flag.
  auto running = std::make_shared<std::atomic<bool>>(true);
  startTask("owner-text", [menu, running] {
    while (running->load()) {
      std::this_thread::sleep_for(shellSettings().ownerRefresh);
      menu->setOwnerText(relayOwnerText());
    }
  });
  runTray(*menu);
  running->store(false);
  // Ends the server and the other tasks too; none of them is joined.
  shellSettings().exitProcess(0);
}

}  // namespace host
