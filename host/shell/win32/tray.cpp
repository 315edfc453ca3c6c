/*
 * Runs a tray window on the calling thread and publishes its address meanwhile, so endTray can ask
 * it to close.
 */
#include <atomic>

#include "shell/tray.h"
#include "shell/win32/tray_window.h"

namespace host {

namespace {

std::atomic<TrayWindow*> current{nullptr};

}  // namespace

void runTray(TrayMenu& menu) {
  TrayWindow window(menu);
  current.store(&window);
  window.loop();
  current.store(nullptr);
}

void endTray() {
  if (TrayWindow* window = current.load()) window->close();
}

}  // namespace host
