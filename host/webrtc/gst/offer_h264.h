#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace host::webrtc::gst {

// The H.264 format of an offer's video section that the answer sends with.
struct h264Format {
  int payloadType = -1;
  std::string profileLevelId;  // as offered, lower case; empty when the offer names none
};

// The first video section's H.264/90000 format with packetization-mode=1, the one with profile-level-id
// 42e01f before any other, else the first in the offer's order. An error when the text holds no such format;
// the error never quotes the offer.
Result<h264Format> pickOfferH264(std::string_view offerSdp);

}  // namespace host::webrtc::gst
