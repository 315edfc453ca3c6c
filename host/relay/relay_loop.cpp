/*
 * Alternates between registering and serving one control session, with a wait after each turn. A
 * failed registration and a dropped session end in the same wait, which grows until a long session
 * resets it. The clock is passed in, and its sleep is the one way out of the running loop.
 */
#include "relay/relay_loop.h"

#include <thread>

#include "base/log.h"
#include "core/options.h"
#include "relay/register.h"
#include "relay/relay_ctl.h"
#include "relay/relay_times.h"

namespace host {

relayLoopClock realRelayClock() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](std::chrono::milliseconds delay) {
            std::this_thread::sleep_for(delay);
            return true;
          }};
}

void relayLoop(const tunnelRunner& runTunnel) { relayLoop(runTunnel, realRelayClock()); }

void relayLoop(const tunnelRunner& runTunnel, const relayLoopClock& clock) {
  if (options().relay.empty()) return;
  const relayTiming& times = relayTimes();
  auto delay = times.firstDelay;
  for (;;) {
    auto registered = relayEnsureRegistered();
    if (!registered.ok()) {
      logf("中繼註冊失敗： {}", registered.err.text());
    } else {
      setRelayCurrent(registered.value);
      auto start = clock.now();
      relayCtl(registered.value, runTunnel);
      // Only a session that held for a while shows the relay is back; a short one keeps the back-off.
      if (clock.now() - start > times.resetAfter) delay = times.firstDelay;
    }
    if (!clock.sleep(delay)) return;
    // Doubling comes after the sleep, so a reset delay is used once as it is. With the defaults
    // the waits are 2, 4, 8, 16, 32 and 64 s, then stay at 64 s, since 64000 is no longer below
    // 60000.
    if (delay < times.doubleBelow) delay *= 2;
  }
}

}  // namespace host
