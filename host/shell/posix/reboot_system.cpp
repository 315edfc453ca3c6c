#include "base/log.h"
#include "base/task.h"
#include "platform/app_process.h"
#include "platform/system.h"
#include "shell/reboot.h"
#include "shell/shell_settings.h"
#include "shell/sys_programs.h"

#include <thread>

namespace host {

bool autoLoginOn() { return false; }

// shutdown here counts in whole minutes, so the 15 s the phone is told are waited here and the restart is
// asked for at once.
std::vector<std::string> rebootArgs() { return {"-r", "now"}; }

Error scheduleReboot() {
  const std::string program = sysProgram("shutdown");
  if (!platform::fileExists(program)) return Error("找不到 " + program);
  const auto wait = shellSettings().rebootWait;
  return startTask("reboot-wait", [program, wait] {
    std::this_thread::sleep_for(wait);
    if (Error err = platform::quietRun(program, rebootArgs())) logf("重新開機失敗：{}", err.text());
  });
}

}  // namespace host
