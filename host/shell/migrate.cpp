/*
 * Takes over the former product's settings and tools, and later removes its folder. Files are
 * copied, not moved, so the old folder stays whole until cleanupHB runs, further on in the start.
 * A relay.json in the new folder marks the takeover as done.
 */
#include "shell/migrate.h"

#include <thread>

#include "base/log.h"
#include "base/task.h"
#include "core/options.h"
#include "platform/app_process.h"
#include "platform/file_system.h"
#include "platform/folders.h"
#include "platform/system.h"
#include "shell/app_paths.h"
#include "shell/app_tree.h"
#include "shell/autostart.h"
#include "shell/elevate.h"
#include "shell/shell_settings.h"

namespace host {

// The source is read whole into memory first, so a failed read leaves the destination untouched.
Error copyFile(const std::string& from, const std::string& to) {
  auto data = platform::readFile(from);
  if (!data.ok()) return data.err;
  return platform::writeFile(to, data.value);
}

void migrateFromHB() {
  const std::string oldDir = oldAppDir(), newDir = appDir();
  if (!platform::fileExists(platform::joinPath(oldDir, "relay.json")) ||
      platform::fileExists(platform::joinPath(newDir, "relay.json")))
    return;
  platform::makeDirs(newDir);
  for (const char* name : {"relay.json", "solo_muted.json", "adderr_off", "adderr_state.json", "wowdirs.json", "app.ico"}) {
    std::string from = platform::joinPath(oldDir, name);
    if (platform::fileExists(from)) copyFile(from, platform::joinPath(newDir, name));
  }
  const std::string oldTools = toolsDirIn(oldDir), newTools = toolsDirIn(newDir);
  platform::makeDirs(newTools);
  if (auto entries = platform::listDir(oldTools); entries.ok()) {
    for (const auto& e : entries.value) {
      // Subfolders are not entered, and entries whose details could not be read are left out.
      if (!e.infoOk || e.info.isDir) continue;
      std::string to = platform::joinPath(newTools, e.name);
      // A tool already in the new folder wins over the old one.
      if (!platform::fileExists(to)) copyFile(platform::joinPath(oldTools, e.name), to);
    }
  }
  logf("已從舊資料夾 Harbolt 搬設定到 Corvane");
}

void cleanupHB() {
  removeFormerAutostart();
  // runElevTask can still fall back to the old task, so its folder must stay for now.
  if (taskExists("Harbolt")) return;
  const std::string oldDir = oldAppDir();
  if (!platform::statPath(oldDir).ok()) return;
  // Its helpers are ended by file, never run: an elevated run must not start a user-writable adb.
  const std::string oldTools = toolsDirIn(oldDir);
  // On Windows a helper still running from the folder would keep its file from being deleted.
  platform::killExeAt("cloudflared", platform::joinPath(oldTools, std::string("cloudflared") + platform::exeSuffix));
  platform::killExeAt("adb", platform::joinPath(oldTools, std::string("adb") + platform::exeSuffix));
  startTask("old-folder-rm", [oldDir] {
    // Up to ten tries, each after a pause. Whether the folder is gone decides, not the result of
    // the removal; if it outlasts them all, the next start that gets this far tries again.
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(shellSettings().oldFolderRetry);
      removeAppTree(oldDir);
      if (!platform::statPath(oldDir).ok()) {
        logf("舊資料夾 Harbolt 已刪除");
        return;
      }
    }
  });
}

}  // namespace host
