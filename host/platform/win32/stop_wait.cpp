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
