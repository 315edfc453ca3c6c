#pragma once

#include <chrono>
#include <functional>

#include "relay/tunnel_open.h"

namespace host {

// What the relay loop measures control sessions with and waits with. Tests give their own to keep time
// themselves or to end the loop.
struct relayLoopClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  // Waits for the delay; false ends the loop.
  std::function<bool(std::chrono::milliseconds)> sleep;
};

// The steady clock and a plain sleep that never ends the loop.
relayLoopClock realRelayClock();

// Keeps the host connected to the relay for the life of the process: registers when needed, serves the
// control socket (each "open" through runTunnel), and after it drops waits by the back-off rule of
// relayTimes(). Returns at once when -relay is empty.
void relayLoop(const tunnelRunner& runTunnel);
void relayLoop(const tunnelRunner& runTunnel, const relayLoopClock& clock);

}  // namespace host
