#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "platform/process.h"

namespace host {

// Every ADB command of the host runs the adb of the tools folder against the host's own ADB server (-adbport),
// never the server emulators start on the standard port.

// The prepared, not yet started, command line for args.
platform::ProcessSpec adb(const std::vector<std::string>& args);

// The outcome of running an ADB command to its end.
struct AdbOutput {
  std::string out;  // standard output and error together, in the order they were written
  Error err;        // the start error, or "exit status N" for a non-zero exit
};

// Runs adb with args to its end.
AdbOutput adbRun(const std::vector<std::string>& args);
// The same, killed after limit: a hung device then gives an error instead of holding its caller for ever.
AdbOutput adbRunFor(std::chrono::milliseconds limit, const std::vector<std::string>& args);
// The same, bound to ctx: the child is killed when ctx ends.
AdbOutput adbCtx(const ContextPtr& ctx, const std::vector<std::string>& args);

// True when err names a broken link to a device (offline, not found, unauthorized...).
bool isAdbLinkErr(const Error& err);

// Tries to bring the ADB link to serial back; gives the state ADB reports afterwards ("device", "offline"...).
std::string adbRecover(const std::string& serial);

// Notes that a device session is being opened: the link watcher stays active for a while after.
void markViewReq();

struct AdbWatchTiming {
  std::chrono::milliseconds period = std::chrono::seconds(30);
  std::chrono::milliseconds activeAfterView = std::chrono::seconds(300);
};

// One pass of the link watcher: reconnects offline devices and running emulators ADB does not list. Does
// nothing unless a session was opened within timing.activeAfterView.
void adbWatchPass(const AdbWatchTiming& timing = {});

// Starts the link watcher, a pass every timing.period for the life of the process.
void startAdbWatch(const AdbWatchTiming& timing = {});

}  // namespace host
