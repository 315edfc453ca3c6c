#include "core/adb.h"

#include <mutex>
#include <set>
#include <thread>

#include "base/log.h"
#include "base/strings.h"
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
  AdbOutput result{std::move(run.value.out), {}};
  if (run.value.exitStatus != 0) result.err = Error("exit status " + std::to_string(run.value.exitStatus));
  return result;
}

}  // namespace

platform::ProcessSpec adb(const std::vector<std::string>& args) {
  platform::ProcessSpec cmd;
  cmd.program = platform::joinPath(options().tools, std::string("adb") + platform::exeSuffix);
  cmd.args = {"-P", std::to_string(options().adbport)};
  cmd.args.insert(cmd.args.end(), args.begin(), args.end());
  cmd.output = platform::OutputMode::Combined;
  return cmd;
}

AdbOutput adbRun(const std::vector<std::string>& args) { return toAdbOutput(platform::runProcess(adb(args))); }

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
  std::set<std::string> listed;
  std::vector<std::string> offline;
  for (const auto& line : split(listing.out, '\n')) {
    auto f = fields(line);
    if (f.size() < 2) continue;
    listed.insert(f[0]);
    if (f[1] == "offline") offline.push_back(f[0]);
  }
  for (const auto& serial : offline) {
    logf("背景巡查：{} offline，重連", serial);
    adbRecover(serial);
  }
  for (const auto& snap : allDevs()) {
    const auto& d = snap.fields;
    bool mumu = d.Index >= 300 && d.Index <= 399;
    if (d.Phone || mumu || !d.LDRunning || d.Serial.empty() || listed.count(d.Serial)) continue;
    logf("背景巡查：{} 不在 adb 列表（模擬器開著），connect", d.Serial);
    adbRun({"connect", d.Serial});
  }
}

void startAdbWatch(const AdbWatchTiming& timing) {
  std::thread([timing] {
    while (true) {
      std::this_thread::sleep_for(timing.period);
      adbWatchPass(timing);
    }
  }).detach();
}

}  // namespace host
