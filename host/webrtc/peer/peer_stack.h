#pragma once

#include <memory>

#include "webrtc/rtc_stack.h"

namespace host::webrtc {

// Our own stack: ICE, SDP and RTP written here, DTLS on mbedTLS, SRTP on libsrtp2, SCTP on usrsctp.
std::shared_ptr<rtcStack> makePeerStack();

}  // namespace host::webrtc
