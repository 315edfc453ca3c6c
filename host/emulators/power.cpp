#include "emulators/power.h"

#include <map>
#include <thread>

#include "base/json.h"
#include "base/log.h"
#include "base/strings.h"
#include "base/task.h"
#include "core/options.h"
#include "core/registry.h"
#include "emulators/adbswitch.h"
#include "emulators/ld.h"
#include "emulators/mumu.h"
#include "net/json_request.h"
#include "stream/session.h"

namespace host {

namespace {

constexpr size_t kBodyLimit = 64 * 1024;  // a power request is a few bytes

// Guarded by devMu.
std::map<int, std::chrono::steady_clock::time_point> powerPressed;

struct powerCommand {
  const char* ld;
  const char* mumu;
};

const std::map<std::string, powerCommand>& operations() {
  static const std::map<std::string, powerCommand> table = {
      {"on", {"launch", "launch"}},
      {"off", {"quit", "shutdown"}},
      {"fixadb", {"quit", "shutdown"}},
  };
  return table;
}

struct powerRequest {
  int i = 0;
  std::string op;
};

// A body that does not decode, wrong member types included, leaves index 0 and no operation.
powerRequest readPowerRequest(net::Request& r) {
  powerRequest req;
  auto doc = net::readJsonObject(r, kBodyLimit, {{"i", net::jsonType::integer}, {"op", net::jsonType::text}});
  if (!doc) return req;
  long long index = 0;
  if (jsonField(*doc, "i", index) && index >= INT32_MIN && index <= INT32_MAX) req.i = int(index);
  jsonField(*doc, "op", req.op);
  return req;
}

void replyOk(net::Response& w) { net::replyJson(w, R"({"ok":true})"); }
void replyFail(net::Response& w, std::string_view msg) {
  net::replyJson(w, R"({"ok":false,"msg":")" + jsonEsc(msg) + R"("})");
}

// Takes the 10 s guard for index; false when a command was accepted too recently.
bool takeGuard(int index) {
  std::lock_guard lock(devMu);
  auto now = std::chrono::steady_clock::now();
  auto last = powerPressed.find(index);
  if (last != powerPressed.end() && now - last->second < powerTimes().guard) return false;
  // Recorded before the command runs, so a command that fails also blocks the next one for the
  // guard time. Check and record share one lock, so only one of two simultaneous presses passes.
  powerPressed[index] = now;
  return true;
}

void closeSession(int index) {
  auto dev = getDev(index);
  if (!dev) return;
  // Held through close and reset, so no one who takes this lock sees a session that is half
  // closed.
  std::lock_guard lock(dev->dev->mu);
  if (dev->dev->sess) {
    dev->dev->sess->close();
    dev->dev->sess.reset();
  }
}

// Waits for the instance to stop, turns its ADB switch on, and starts it again.
void restartLdPlayer(int index) {
  const powerTiming t = powerTimes();
  // Sleeps before the first question, since the quit was only just sent. When the polls run out
  // the restart goes on anyway, after at most ldPolls + 1 pauses.
  for (int i = 0; i < t.ldPolls; ++i) {
    std::this_thread::sleep_for(t.ldPoll);
    if (!contains(ldconsoleIdx(index, "isrunning").out, "running")) break;
  }
  std::this_thread::sleep_for(t.ldPoll);
  // Done while the instance is stopped, before the launch that should pick the setting up. A state
  // that cannot be read is treated like a switch that is off.
  adbSwitchState state = adbEnabled(index);
  if ((state.err || !state.on) && !enableAdb(index)) logf("已幫模擬器 {} 打開 ADB 本地連接（重開時）", index);
  ldconsoleIdx(index, "launch");
}

void restartMuMu(int index) {
  std::this_thread::sleep_for(powerTimes().mumuRestart);
  mumuControl(index, "launch");
}

}  // namespace

powerTiming& powerTimes() {
  static powerTiming timing;
  return timing;
}

void handlePower(net::Response& w, net::Request& r) {
  powerRequest req = readPowerRequest(r);
  if (!allowed(req.i)) return replyFail(w, "這台沒有開放");
  if (options().nopower) return replyFail(w, "這台不開放開關機");
  if (isPhoneIndex(req.i)) return replyFail(w, "實體手機不能從這裡開關機");
  if (req.op == "reboot") req.op = "fixadb";
  auto op = operations().find(req.op);
  if (op == operations().end()) return replyFail(w, "不認得的指令");
  if (!takeGuard(req.i)) return replyFail(w, "剛剛才按過，10 秒後再試");
  if (std::string_view(op->second.ld) != "launch") closeSession(req.i);

  const bool mumu = isMuMuIndex(req.i);
  const int index = req.i;
  ConsoleOutput run = mumu ? mumuControl(index, op->second.mumu) : ldconsoleIdx(index, op->second.ld);
  if (run.err) return replyFail(w, run.err.text() + " " + std::string(trimSpace(run.out)));
  if (mumu) {
    if (mumuErrcode(run.out) != 0) return replyFail(w, std::string(trimSpace(run.out)));
    if (req.op == "fixadb") startTask("power-restart", [index] { restartMuMu(index); });
  } else if (req.op == "fixadb") {
    startTask("power-restart", [index] { restartLdPlayer(index); });
  }
  replyOk(w);
}

}  // namespace host
