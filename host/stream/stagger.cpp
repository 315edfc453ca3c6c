/*
 * Lets gated session starts through one by one, around a shared token, livePending, and the time
 * of the last release, both guarded by liveMu. A caller gets the token from acquireStaggerGate and
 * hands it to releaseStaggerGate, which wakes the threads waiting on it and restarts the gap that
 * the next taker sits out.
 */
#include "stream/stagger.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/system.h"
#include "stream/timing.h"

namespace host {

namespace {

std::mutex liveMu;
std::shared_ptr<Signal> livePending;  // the current holder's signal, set when it lets go
std::chrono::steady_clock::time_point lastFirstFrame{};

// Call with liveMu held. The comparison keeps a late release from evicting a newer holder.
void releaseLocked(const std::shared_ptr<Signal>& token) {
  if (token) token->set();
  if (livePending == token) livePending.reset();
  lastFirstFrame = std::chrono::steady_clock::now();
}

}  // namespace

bool staggerApplies(const deviceFields& device, bool stagger) {
  bool mumu = isMuMuIndex(device.Index);
  return stagger && !device.Phone && !mumu && platform::getEnv("CORVANE_EMU_STAGGER").value_or("") == "1";
}

std::shared_ptr<Signal> acquireStaggerGate() {
  const auto& t = streamTimes();
  std::shared_ptr<Signal> pending;
  {
    std::lock_guard lock(liveMu);
    pending = livePending;
  }
  if (pending) pending->waitFor(t.gateWait);
  while (true) {
    std::unique_lock lock(liveMu);
    // With a gap of 2000 ms, a release 500 ms ago and no holder, rest is 1500 ms, slept below
    // without the lock.
    auto rest = t.gateGap - std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - lastFirstFrame);
    if (rest <= std::chrono::milliseconds(0) && !livePending) {
      livePending = std::make_shared<Signal>();
      return livePending;
    }
    pending = livePending;
    lock.unlock();
    if (pending) {
      // A start that never shows a picture must not block the others.
      if (!pending->waitFor(t.gateWait)) {
        std::lock_guard relock(liveMu);
        releaseLocked(pending);
      }
    } else {
      std::this_thread::sleep_for(rest);
    }
  }
}

void releaseStaggerGate(const std::shared_ptr<Signal>& token) {
  std::lock_guard lock(liveMu);
  releaseLocked(token);
}

}  // namespace host
