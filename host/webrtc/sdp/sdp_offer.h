#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "webrtc/ice/ice_candidate.h"

namespace host::webrtc {

// One m-line of an offer, as the answer has to mirror it.
struct sdpMedia {
  std::string kind, mid, proto;
  std::vector<std::string> formats;
  int port = 9;
};

// What the answer needs from a browser's offer. Every text kept here has been checked to be plain printable
// SDP (no control bytes), so the answer can write it back as it is.
struct sdpOffer {
  std::string iceUfrag, icePwd;  // session- or media-level (BUNDLE: the first bundled m-line's)
  std::string fingerprint;       // the sha-256 fingerprint's value "AB:CD:...", upper case; required
  std::string setup;             // "actpass", "active" or "passive"
  std::vector<sdpMedia> media;   // every m-line in order (the answer mirrors each)
  std::string videoMid;
  int h264Pt = -1;
  std::string h264Fmtp;
  std::vector<std::string> h264Feedback;  // the chosen format's rtcp-fb values ("nack pli", "ccm fir", ...)
  std::string dataMid;
  int sctpPort = 5000;
  std::size_t maxMessageSize = 65536;   // what the offerer accepts in one message; 0: no limit (RFC 8841)
  std::vector<std::string> bundle;        // mids of the BUNDLE group
  std::vector<iceCandidate> candidates;   // the usable ones, of the bundled transport
  int videoIndex = -1;                    // which entry of media carries the video; -1 none
  int dataIndex = -1;                     // which carries the data channels; -1 none
};

// The limits on an offer from outside: larger ones are refused before anything else is read.
constexpr std::size_t sdpMaxOfferBytes = 64 * 1024;
constexpr std::size_t sdpMaxLineBytes = 4 * 1024;
constexpr std::size_t sdpMaxMediaLines = 32;

// Reads a browser's offer (CRLF or LF lines). An error, with a short reason that never quotes the offer,
// when it is malformed or too large, has no usable H.264 video (packetization-mode=1, a direction the offerer
// receives), no ICE credentials or no sha-256 fingerprint.
Result<sdpOffer> parseOffer(std::string_view sdp);

}  // namespace host::webrtc
