#pragma once

#include <chrono>

namespace host {

// The waits of desktop audio and solo audio in one place, so tests can shorten them; the defaults are the
// product's.
struct audioTiming {
  std::chrono::milliseconds idleStop{5000};     // a capture with no listener for longer than this ends
  std::chrono::milliseconds sendLimit{3000};    // one frame to a listener may take this long
  std::chrono::milliseconds poll{5};            // the capture loop's sleep when no packet waits
  std::chrono::milliseconds silenceGap{20};     // longer than this without a write feeds the encoder silence
  std::chrono::milliseconds soloPass{2000};     // between two mute passes of a solo run
  std::chrono::milliseconds restoreDelay{3000}; // after start-up, before the mutes of an earlier run are undone
};

// The process-wide settings; tests replace them before they start captures or solo runs.
audioTiming& audioTimes();

}  // namespace host
