/*
 * Takes one start of the released program from preparation to the tray. A copy running from
 * elsewhere installs itself, starts the installed copy and ends; the installed one settles its
 * elevation, starts the server and the background tasks, then stays in the tray. The order of the
 * steps matters, as each relies on folders, tools or scheduled tasks settled before it.
 */
#include "shell/app.h"

#include <thread>

#include "base/log.h"
#include "base/strings.h"
#include "base/task.h"
#include "core/options.h"
#include "core/release.h"
#include "desktop/encoder_pick.h"
#include "emulators/ld.h"
#include "emulators/mumu.h"
#include "media/ffmpeg_tool.h"
#include "platform/process.h"
#include "platform/folders.h"
#include "platform/system.h"
#include "relay/relay_settings.h"
#include "shell/account.h"
#include "shell/app_info.h"
#include "shell/app_paths.h"
#include "shell/app_tray.h"
#include "shell/elevate.h"
#include "shell/install.h"
#include "shell/migrate.h"
#include "shell/other_copies.h"
#include "shell/shell_settings.h"
#include "shell/tools_install.h"
#include "shell/uninstall.h"
#include "shell/update.h"

namespace host {

namespace {

bool isAppBuild() { return isReleaseName(platform::baseName(runningExe())); }

// On failure options().tools keeps its earlier value and the start goes on.
void useInstalledTools() {
  auto tools = installTools();
  if (tools.ok())
    options().tools = tools.value;
  else
    logf("安裝工具失敗: {}", tools.err.text());
}

void logEmulators() {
  if (ldInstalls.empty()) logf("找到雷電：{}（編號從 {} 開始）", options().ldpath, 0);
  for (const auto& inst : ldInstalls) logf("找到雷電：{}（編號從 {} 開始）", inst.Path, inst.Base);
  if (!mumuManagerPath.empty()) logf("找到 MuMu：{}（編號從 {} 開始）", mumuManagerPath, 300);
}

}  // namespace

bool runApp(const std::function<void()>& startServer) {
  if (options().dev || !isAppBuild()) return false;
  platform::makeDirs(appDir());
  migrateFromHB();
  if (options().relay.empty()) options().relay = defaultRelay();
  // Comes before setLogFile, whose file lies in the install folder.
  if (runUninstall()) return true;
  setLogFile(appLogPath());

  if (options().encReport) {
    // Set first, so the report still has a tools folder to use if the unpacking fails.
    options().tools = toolsDirIn(appDir());
    useInstalledTools();
    desktop::runEncReport();
    return true;
  }
  // The setup run is started by requestElevation in a copy that waits for it, so ending the other
  // copies here would end that one too.
  if (!options().elevateSetup) {
    endOtherCopies();
    platform::killExeAt("cloudflared", platform::joinPath(toolsDirIn(appDir()), std::string("cloudflared") + platform::exeSuffix));
    // Windows does not let a running program's file be overwritten, so the ended processes get
    // time to go before the tools and the executable are written.
    std::this_thread::sleep_for(shellSettings().afterKill);
  }
  useInstalledTools();
  const std::string target = installSelf();
  registerUninstall(target);
  // The installed copy goes through these same steps, finds that it is the target and carries on
  // below.
  if (!samePath(runningExe(), target)) {
    shellSettings().startExe(target, {});
    return true;
  }
  // Must precede cleanupHB, which keeps the old folder as long as the task "Harbolt" exists.
  migrateElevTask(target);
  if (elevationStartup(target)) return true;
  cleanupHB();
  logf("啟動 版本 {} 管理員權限={}", kAppVersion, runsElevated() ? "true" : "false");
  logEmulators();

  startTask("server", startServer);
  startTask("update", updateLoop);
  startTask("ffmpeg-prep", [] { media::ensureFFmpeg(); });
  startTask("first-login", firstRunPrompt);
  platform::removeFile(target + ".old");
  runAppTray(target);
  return true;
}

}  // namespace host
