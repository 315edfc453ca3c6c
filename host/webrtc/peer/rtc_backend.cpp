#include "webrtc/peer/peer_stack.h"
#include "webrtc/rtc_stack.h"

namespace host::webrtc {

// The same stack on every system.
rtcBackend makeRtcBackend() { return {makePeerStack(), ""}; }

}  // namespace host::webrtc
