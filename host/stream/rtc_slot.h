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
};

}  // namespace host
