#pragma once

#include <chrono>
#include <functional>

namespace host::desktop {

// The waits of desktop capture in one place, so tests can shorten them; the defaults are the product's.
struct deskTiming {
  std::chrono::milliseconds idleStop{15000};     // a session without viewers stops after this
  std::chrono::milliseconds keyWatchdog{6000};   // pictures without a key frame for this long switch encoders
  std::chrono::milliseconds earlyFailure{15000};  // a capture ending this soon without video changes method
  std::chrono::milliseconds probeRun{6000};      // one brightness probe run
  std::chrono::milliseconds qualityGap{30000};   // least time between two quality switches
  std::chrono::milliseconds lowExpiry{600000};   // low quality lapses this long after the last request
  std::chrono::milliseconds shotCache{1500};     // a snapshot is reused for this long
  std::chrono::milliseconds toolRun{30000};      // any other bounded tool run (probe, colour test, shots)
  // A desktop viewer's connection:
  std::chrono::milliseconds prepTick{1000};      // progress while the media tool is being provided
  std::chrono::milliseconds viewerTick{1000};    // lock, clipboard and warning checks
  std::chrono::milliseconds videoSendLimit{5000};  // a video message not sent in this time ends the connection
  std::chrono::milliseconds lockSettle{1500};    // after the capture ended on a locked screen, before looking again
  std::chrono::milliseconds unlockPoll{1000};    // how often a locked viewer looks for the unlock
  // The clock of the quality state and the snapshot cache; tests substitute their own.
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// The process-wide settings; tests replace them before they start captures.
deskTiming& deskTimes();

}  // namespace host::desktop
