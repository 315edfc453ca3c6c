#pragma once

#include <string>
#include <string_view>

namespace host::webrtc {

// The error text with the offer, and its ICE passwords wherever they appear, cut out: an offer's ICE
// password must not reach the log.
std::string withoutOffer(std::string err, std::string_view offerSdp);

}  // namespace host::webrtc
