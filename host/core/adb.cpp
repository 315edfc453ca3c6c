#include "core/adb.h"
#include "core/adb_devices.h"

#include <mutex>
#include <set>
#include <thread>

#include "base/log.h"
#include "base/strings.h"
#include "base/task.h"
#include "core/options.h"
#include "core/registry.h"
#include "platform/system.h"

namespace host {

namespace {

std::mutex viewReqMu;
std::chrono::steady_clock::time_point lastViewReq{};  // zero: no session was ever opened
bool viewReqSeen = false;

AdbOutput toAdbOutput(Result<platform::RunOutput> run) {
  if (!run.ok()) return {"", run.err};
  // Worked out before the output is moved away, since runOutcome gets the whole result.
  Error err = platform::runOutcome(run.value, "adb");
  return {std::move(run.value.out), err};
}

}  // namespace

platform::ProcessSpec adb(const std::vector<std::string>& args) {
  platform::ProcessSpec cmd;
  cmd.program = platform::joinPath(options().tools, std::string("adb") + platform::exeSuffix);
  // The port is a global option of adb, so it must stand before the command in args.
  cmd.args = {"-P", std::to_string(options().adbport)};
  cmd.args.insert(cmd.args.end(), args.begin(), args.end());
  cmd.output = platform::OutputMode::Combined;
  return cmd;
}

AdbOutput adbRun(const std::vector<std::string>& args) { return toAdbOutput(platform::runProcess(adb(args))); }

AdbOutput adbRunFor(std::chrono::milliseconds limit, const std::vector<std::string>& args) {
  return toAdbOutput(platform::runProcess(adb(args), limit));
}

AdbOutput adbCtx(const ContextPtr& ctx, const std::vector<std::string>& args) {
  return toAdbOutput(platform::runProcess(ctx, adb(args)));
}

bool isAdbLinkErr(const Error& err) {
  if (!err) return false;
  std::string text = toLower(err.text());
  for (const char* link :
       {"device offline", "not found", "failed to get feature set", "no devices/emulators", "device unauthorized"})
    if (contains(text, link)) return true;
  return false;
}

std::string adbRecover(const std::string& serial) {
  adbRun({"reconnect", "offline"});
  if (startsWith(serial, "127.0.0.1:") || startsWith(serial, "localhost:")) {
    adbRun({"disconnect", serial});
    adbRun({"connect", serial});
  }
  std::string state(trimSpace(adbRun({"-s", serial, "get-state"}).out));
  logf("adb 重連 {} → {}", serial, state);
  return state;
}

void markViewReq() {
  std::lock_guard lock(viewReqMu);
  lastViewReq = std::chrono::steady_clock::now();
  viewReqSeen = true;
}

void adbWatchPass(const AdbWatchTiming& timing) {
  {
    std::lock_guard lock(viewReqMu);
    if (!viewReqSeen || std::chrono::steady_clock::now() - lastViewReq >= timing.activeAfterView) return;
  }
  AdbOutput listing = adbRun({"devices"});
  if (listing.err) return;
  const adbDevices devices = splitAdbDevices(listing.out);
  const std::set<std::string>& listed = devices.listed;
  for (const auto& serial : devices.offline) {
    logf("背景巡查：{} offline，重連", serial);
    adbRecover(serial);
  }
  for (const auto& snap : allDevs()) {
    const auto& d = snap.fields;
    bool mumu = isMuMuIndex(d.Index);
    if (d.Phone || mumu || !d.LDRunning || d.Serial.empty() || listed.count(d.Serial)) continue;
    logf("背景巡查：{} 不在 adb 列表（模擬器開著），connect", d.Serial);
    adbRun({"connect", d.Serial});
  }
}

void startAdbWatch(const AdbWatchTiming& timing) {
  Error started = startTask("adb-watch", [timing] {
    while (true) {
      // Sleeps first, so the first pass comes one period after the start.
      std::this_thread::sleep_for(timing.period);
      adbWatchPass(timing);
    }
  });
  if (started) logf("ADB 背景巡查無法啟動：{}", started.text());
}

}  // namespace host
