#include "stream/ime.h"

#include <chrono>

#include "base/context.h"
#include "base/json.h"
#include "core/adb.h"
#include "core/foreground.h"
#include "stream/session.h"
#include "stream/timing.h"

namespace host {

imeState queryIME(const std::string& serial) {
  AdbOutput out = adbCtx(Context::withTimeout(Context::background(), std::chrono::seconds(2)),
                         {"-s", serial, "shell", "dumpsys", "input_method"});
  if (out.err) return {};
  return {parseIME(out.out), true};
}

std::string imeMessage(bool on, const std::string& pkg) {
  return jsonWrite(Json{{"t", "ime"}, {"on", on}, {"pkg", pkg}});
}

void session::watchIME() {
  auto self = shared_from_this();
  bool previous = false;
  std::string lastPkg;
  std::uint64_t polls = 0;
  while (!closed.waitFor(streamTimes().imePoll)) {
    {
      std::lock_guard lock(mu);
      if (viewers.empty()) continue;
    }
    // The adb queries run without mu, since they can take seconds and would hold up everything
    // else that needs the lock.
    imeState ime = queryIME(serial());
    if (!ime.ok) continue;
    ++polls;
    std::string pkg = lastPkg;
    // The package is asked for on successful polls 1, 6, 11 and so on. In between, or if that
    // query fails, the last one is kept.
    if (polls % 5 == 1) {
      fgPkgState fg = queryFgPkg(serial());
      if (fg.ok) pkg = fg.pkg;
    }
    {
      std::lock_guard lock(mu);
      imeOn = ime.on;
      fgPkg = pkg;
    }
    if (ime.on != previous) broadcastText(imeMessage(ime.on, pkg));
    if (pkg != lastPkg) {
      broadcastText(jsonWrite(Json{{"t", "fg"}, {"pkg", pkg}}));
      lastPkg = pkg;
    }
    previous = ime.on;
  }
}

}  // namespace host
