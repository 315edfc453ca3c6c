#pragma once

#include <chrono>

namespace host {

// The waits of device streaming in one place, so tests can shorten them; the defaults are the product's.
struct streamTiming {
  std::chrono::milliseconds idleEnd{45000};         // a session with no viewer closes after this
  std::chrono::milliseconds keyWait{1500};          // a viewer waiting this long for a key frame asks again
  std::chrono::milliseconds keyResetGap{3000};      // at most one reset-video message per this
  std::chrono::milliseconds encErrWindow{120000};   // two encoder errors within it switch the encoder
  std::chrono::milliseconds resetWindow{30000};     // five capture resets within it switch the encoder
  std::chrono::milliseconds gateWait{8000};         // the stagger gate's longest wait for a first frame
  std::chrono::milliseconds gateGap{2000};          // least time between two gated first frames
  std::chrono::milliseconds connectPause{100};      // before each try to reach a freshly started server
  std::chrono::milliseconds imePoll{400};           // between keyboard polls while viewers watch
  std::chrono::milliseconds viewerSendLimit{5000};  // one video message to a viewer may take this long
  std::chrono::milliseconds stallKey{5000};         // video quiet this long while watched: ask for a key frame
  std::chrono::milliseconds stallEnd{10000};        // video quiet this long while watched: the session ends
  std::chrono::milliseconds stallCheck{1000};       // how often a session looks at its video's quiet time
  std::chrono::milliseconds retryPause[3]{std::chrono::milliseconds(1000), std::chrono::milliseconds(1500),
                                          std::chrono::milliseconds(2000)};  // after failed start attempts
};

// The process-wide settings; tests replace them before they start sessions.
streamTiming& streamTimes();

}  // namespace host
