#pragma once

#include <map>
#include <string>
#include <vector>

namespace host::webrtc {

// One RTP format of a video m-line: its rtpmap ("H264/90000") and fmtp parameters as written.
struct sdpFormat {
  std::string rtpmap;
  std::string fmtp;
};

// The payload type to send H.264 with, from a video m-line's formats in the offerer's order; -1 when none
// fits. Only packetization-mode=1 (we fragment); among those profile-level-id 42e01f (constrained baseline
// 3.1, what every browser decodes in hardware or software) first, then any other constrained-baseline-like
// one (42xx1f or 42e0xx), then the first in the offer's order.
int chooseH264(const std::vector<int>& order, const std::map<int, sdpFormat>& formats);

}  // namespace host::webrtc
