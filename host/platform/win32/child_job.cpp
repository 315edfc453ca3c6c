#include <windows.h>

#include "platform/process.h"

namespace host::platform {

namespace {

// Made on first use and never closed: when the host ends in any way, the system closes the handle and ends
// every process in the job.
HANDLE childJob() {
  static HANDLE job = [] {
    HANDLE made = CreateJobObjectW(nullptr, nullptr);
    if (!made) return HANDLE(nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(made);
      return HANDLE(nullptr);
    }
    return made;
  }();
  return job;
}

}  // namespace

void tieToUs(const Process* process) {
  if (!process) return;
  HANDLE job = childJob();
  if (!job) return;
  HANDLE child = OpenProcess(PROCESS_TERMINATE | PROCESS_SET_QUOTA, FALSE, static_cast<DWORD>(process->pid()));
  if (!child) return;
  AssignProcessToJobObject(job, child);
  CloseHandle(child);
}

}  // namespace host::platform
