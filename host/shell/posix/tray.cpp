#include "base/log.h"
#include "platform/app_process.h"
#include "shell/tray.h"

namespace host {

// Neither an XEmbed tray nor a StatusNotifier host runs where this build is used, so the menu is only logged;
// the model still serves the owner-text refresher.
void runTray(TrayMenu& menu) {
  logf("小圖示選單（這個系統沒有系統匣）：");
  for (const auto& item : menu.items())
    logf("  {}{}{}", item.title, item.checkable ? (item.checked ? " [v]" : " [ ]") : "", item.disabled ? "（停用）" : "");
  platform::waitForStop();
}

void endTray() { platform::stopWaiting(); }

}  // namespace host
