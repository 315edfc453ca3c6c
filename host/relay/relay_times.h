#pragma once

#include <chrono>

namespace host {

// The waits of the relay link, the quick tunnel and the management page in one place, so tests can shorten
// them; the defaults are the product's.
struct relayTiming {
  std::chrono::milliseconds firstDelay{2000};        // wait after the first failed turn of the relay loop
  std::chrono::milliseconds doubleBelow{60000};      // the wait doubles only while below this
  std::chrono::milliseconds resetAfter{60000};       // a control session longer than this resets the wait
  std::chrono::milliseconds keepAlive{25000};        // between pings on the control socket
  std::chrono::milliseconds dialLimit{30000};        // registration and control socket dial
  std::chrono::milliseconds tunnelRestart{10000};    // quick tunnel client ended → start again
  std::chrono::milliseconds startRetry{30000};       // quick tunnel client could not start
  std::chrono::milliseconds downloadRetry{600000};   // between tries to download the tunnel client
  std::chrono::milliseconds pageSleep{800};          // management page: after unpair actions
  std::chrono::milliseconds codeSleep{1500};         // management page and status: after a code request
  std::chrono::milliseconds revokeCheck{1000};       // expired tokens' connections close within this
};

// The process-wide settings; tests replace them before they start the loops.
relayTiming& relayTimes();

}  // namespace host
