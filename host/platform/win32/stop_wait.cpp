#include <windows.h>

#include "platform/app_process.h"

namespace host::platform {

namespace {

HANDLE stopEvent() {
  static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

}  // namespace

void waitForStop() { WaitForSingleObject(stopEvent(), INFINITE); }
void stopWaiting() { SetEvent(stopEvent()); }

}  // namespace host::platform

#include <cstdio>

namespace host::platform {

void attachParentConsole() {
  if (GetStdHandle(STD_ERROR_HANDLE) != nullptr && GetFileType(GetStdHandle(STD_ERROR_HANDLE)) != FILE_TYPE_UNKNOWN)
    return;  // the streams already go somewhere (a console program, or redirected)
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  std::freopen("CONOUT$", "w", stdout);
  std::freopen("CONOUT$", "w", stderr);
}

}  // namespace host::platform
