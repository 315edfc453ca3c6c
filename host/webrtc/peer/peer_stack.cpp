/*
 * Adapts the rtcStack interface to peerConnection: the stack keeps no state, and each answer()
 * passes its offer, settings and callbacks to negotiate().
 */
#include "webrtc/peer/peer_stack.h"

#include "webrtc/peer/peer_connection.h"

namespace host::webrtc {

namespace {

class peerStack final : public rtcStack {
 public:
  rtcNegotiated answer(const std::string& offerSdp, const rtcIceSettings& ice, rtcEvents events) override {
    return peerConnection::negotiate(offerSdp, ice, std::move(events));
  }
};

}  // namespace

std::shared_ptr<rtcStack> makePeerStack() { return std::make_shared<peerStack>(); }

}  // namespace host::webrtc
