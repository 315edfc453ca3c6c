#pragma once

#include <string_view>

namespace host {

// A viewer's second way of receiving video (WebRTC), when it has one. Calls come under the owning session's
// lock; the implementation takes only its own lock after it.
class rtcSlot {
 public:
  virtual ~rtcSlot() = default;
  // The stream's parameter sets (Annex B), for a track that starts after they were sent.
  virtual void seedCfg(std::string_view config) = 0;
  // One unit (Annex B, no header); true when delivered this way, so the WebSocket is skipped.
  virtual bool write(std::string_view payload, bool config, bool key) = 0;
  // True once for the first unit write() declined after the track had been up: the WebSocket missed the
  // pictures the track took, so it restarts at a key frame.
  virtual bool takeFellBack() = 0;
  // The phone lost a picture on the track: it skips pictures until the next key frame.
  virtual void wantKey() = 0;
};

}  // namespace host
