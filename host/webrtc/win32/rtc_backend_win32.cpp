#include "webrtc/rtc_stack.h"

namespace host::webrtc {

// No WebRTC library builds with mingw-w64: desktop video stays on the WebSocket.
rtcBackend makeRtcBackend() { return {nullptr, "這個版本不支援 WebRTC"}; }

}  // namespace host::webrtc
