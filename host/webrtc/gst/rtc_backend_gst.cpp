#include "webrtc/rtc_stack.h"

namespace host::webrtc {

// Replaced by the GStreamer webrtcbin stack.
rtcBackend makeRtcBackend() { return {nullptr, "缺少 GStreamer 元件 webrtcbin"}; }

}  // namespace host::webrtc
