#include "platform/app_process.h"
#include "platform/system.h"
#include "shell/self_delete.h"
#include "shell/sys_programs.h"

namespace host {

void deleteOwnCopy(const std::string& exe) {
  // Only the file name goes on cmd's command line, the folder (%TEMP%, with the user's name) is its working
  // folder: a user name may hold "%", which cmd would expand even inside quotes.
  const std::string name = platform::baseName(exe);
  if (!plainFileName(name)) return;
  platform::DetachedSpec child;
  child.program = sysProgram("cmd");
  child.rawCommandLine = selfDeleteCommand(name);
  child.workDir = platform::dirName(exe);
  child.hidden = true;
  for (unsigned flags : {0x09000000u, 0x08000000u}) {  // breakaway from the job + no window; no window alone
    child.creationFlags = flags;
    if (!platform::startDetached(child)) return;
  }
}

}  // namespace host
