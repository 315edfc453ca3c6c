#pragma once

#include <chrono>

namespace host {

// How long a child program may run before it is taken for hung and killed, so that one hung emulator or phone
// cannot hold a lock that every other device needs. Tests shorten them.
struct childDeadlines {
  // A whole-screen screencap answers within about 2 s even on a slow phone; it runs under the one-shot lock.
  std::chrono::milliseconds shot = std::chrono::seconds(10);
  // ldconsole and MuMuManager answer within a few seconds even while instances boot; they run under devMu.
  std::chrono::milliseconds console = std::chrono::seconds(10);
  // netstat lists the PC's sockets in well under a second; it runs under devMu.
  std::chrono::milliseconds netstat = std::chrono::seconds(5);
  // adb connect, forward and forward --remove, run while a device's lock is held.
  std::chrono::milliseconds adbLocked = std::chrono::seconds(10);
  // Pushing the screen server (about 90 KB) under a device's lock, on a slow USB link too.
  std::chrono::milliseconds adbPush = std::chrono::seconds(30);
  // The ADB queries of "/api/list": the phone listing and each device's connect probe. A hung ADB server
  // then costs the list this long, not the whole hang.
  std::chrono::milliseconds adbList = std::chrono::seconds(3);
};

childDeadlines& deadlines();

}  // namespace host
