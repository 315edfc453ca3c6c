#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "webrtc/ice/ice_agent.h"
#include "webrtc/ice/ice_candidate.h"
#include "webrtc/sdp/sdp_offer.h"

namespace host::webrtc {

struct sdpAnswerParams {
  iceCredentials ice;
  std::string fingerprint;        // our certificate's "AB:CD:..."
  std::string setup = "active";   // we are the DTLS client ("active") when the offer says actpass
  std::uint32_t videoSsrc = 0;
  std::string cname, streamId = "hb", trackId = "video";
  std::vector<iceCandidate> candidates;
  std::uint64_t sessionId = 0;
};

// The answer to a parsed offer, CRLF lines: a sendonly H.264 video section, the data channels' section, every
// other m-line rejected (port 0, inactive) in its place; one BUNDLE transport, all our candidates in it
// (non-trickle: a=end-of-candidates), RTCP multiplexed, feedback limited to PLI and FIR.
std::string buildAnswer(const sdpOffer& offer, const sdpAnswerParams& p);

}  // namespace host::webrtc
