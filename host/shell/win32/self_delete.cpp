#include "platform/app_process.h"
#include "platform/system.h"
#include "shell/self_delete.h"
#include "shell/sys_programs.h"

namespace host {

void deleteOwnCopy(const std::string& exe) {
  // cmd expands %...% even inside quotes, and a quote would end the path early.
  if (exe.find_first_of("%\"") != std::string::npos) return;
  platform::DetachedSpec spec;
  spec.program = sysProgram("cmd");
  spec.rawCommandLine = selfDeleteCommand(exe);
  spec.workDir = platform::tempDir();
  spec.hidden = true;
  for (unsigned flags : {0x09000000u, 0x08000000u}) {  // breakaway from the job + no window; no window alone
    spec.creationFlags = flags;
    if (!platform::startDetached(spec)) return;
  }
}

}  // namespace host
