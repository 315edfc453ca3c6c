/*
 * Keeps a scheduled task that starts the host with highest rights at log-on, and hands over to it.
 * On request an elevated copy run with -elevate-setup creates the task, then the waiting normal
 * copy runs it and exits; later normal starts hand over in the same way. An Error counts as true
 * when something failed, so success is tested with "!".
 */
#include "shell/elevate.h"

#include <thread>

#include "base/log.h"
#include "base/strings.h"
#include "core/options.h"
#include "platform/app_process.h"
#include "platform/system.h"
#include "shell/autostart.h"
#include "shell/ps_quote.h"
#include "shell/shell_settings.h"
#include "shell/sys_programs.h"

namespace host {

bool taskExists(const std::string& name) {
  // A schtasks that cannot be run counts as "no such task" as well.
  return !platform::quietRun(sysProgram("schtasks"), {"/Query", "/TN", name});
}

bool elevTaskExists() { return taskExists("Corvane") || taskExists("Harbolt"); }

Error createElevTask(const std::string& target) {
  // The inner quotes keep a target with spaces together as one program; /F replaces an existing
  // task without asking.
  auto run = platform::quietRunOutput(sysProgram("schtasks"), {"/Create", "/TN", "Corvane", "/TR", "\"" + target + "\"",
                                                               "/SC", "ONLOGON", "/RL", "HIGHEST", "/IT", "/F"});
  Error err = run.ok() ? platform::runOutcome(run.value, "schtasks") : run.err;
  if (err) {
    logf("建立最高權限排程失敗：{} {}", err.text(), trimSpace(run.value.out));
    return err;
  }
  // By default a task does not start on battery, stops when the power is unplugged and is ended
  // after three days; PT0S means no time limit. A failure here is ignored, as the task itself
  // already exists.
  platform::quietRun(sysProgram("powershell"),
                     {"-NoProfile", "-Command",
                      "$t=Get-ScheduledTask -TaskName 'Corvane'; $s=$t.Settings; $s.DisallowStartIfOnBatteries=$false; "
                      "$s.StopIfGoingOnBatteries=$false; $s.ExecutionTimeLimit='PT0S'; "
                      "Set-ScheduledTask -TaskName 'Corvane' -Settings $s | Out-Null"});
  // Only once the task exists: with both, the host would start twice at log-on, and without either
  // not at all.
  removeAutostart();
  logf("已建立最高權限開機啟動（排程 Corvane）");
  return Error();
}

bool runElevTask() {
  const char* name = taskExists("Corvane") ? "Corvane" : "Harbolt";
  return !platform::quietRun(sysProgram("schtasks"), {"/Run", "/TN", name});
}

void migrateElevTask(const std::string& target) {
  if (!taskExists("Harbolt") || !runsElevated()) return;
  // If the new task cannot be made, the old one stays, so an elevated start remains.
  if (!taskExists("Corvane") && createElevTask(target)) return;
  platform::quietRun(sysProgram("schtasks"), {"/Delete", "/TN", "Harbolt", "/F"});
  logf("最高權限排程已改名 Harbolt → Corvane");
}

void requestElevation(const std::string& target) {
  // -Wait holds this call until the elevated copy is done, so the check below sees its result.
  Error err = platform::quietRun(sysProgram("powershell"),
                                 {"-NoProfile", "-WindowStyle", "Hidden", "-Command",
                                  "Start-Process -FilePath '" + psQuote(target) +
                                      "' -ArgumentList '-elevate-setup' -Verb RunAs -Wait"});
  if (err) {
    logf("使用者沒有同意管理員權限： {}", err.text());
    return;
  }
  // The setup copy does not pass on whether creating the task worked, so the task itself is looked
  // for.
  if (!elevTaskExists()) {
    logf("排程沒有建立成功，維持一般權限");
    return;
  }
  logf("切換到最高權限版本");
  if (runElevTask()) {
    std::this_thread::sleep_for(shellSettings().beforeElevatedExit);
    shellSettings().exitProcess(0);
  }
}

bool elevationStartup(const std::string& target) {
  const bool elevated = runsElevated();
  // A setup run ends here even when it is not elevated; it never goes on to serve.
  if (options().elevateSetup) {
    if (elevated) createElevTask(target);
    return true;
  }
  // The elevated test also keeps a copy started by the task from handing over to the task again.
  // Any non-empty HB_NO_ELEV keeps normal rights.
  if (elevated || platform::getEnv("HB_NO_ELEV").value_or("") != "" || !elevTaskExists()) return false;
  logf("已設定最高權限啟動 → 交給排程");
  if (runElevTask()) return true;
  logf("排程啟動失敗，改用一般權限繼續");
  return false;
}

}  // namespace host
