#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "webrtc/dtls/srtp_key_export.h"

namespace host::webrtc {

// SRTP and SRTCP with SRTP_AES128_CM_HMAC_SHA1_80: what we send (our video and sender reports) under our key,
// what the phone sends (its RTCP) under its key. One caller at a time.
class srtpSession {
 public:
  static constexpr std::size_t rtpTagSize = 10;       // the authentication tag
  static constexpr std::size_t rtcpTrailerSize = 14;  // E flag with the SRTCP index, then the tag

  static Result<std::unique_ptr<srtpSession>> create(const srtpKeyMaterial& keys);
  ~srtpSession();
  srtpSession(const srtpSession&) = delete;
  srtpSession& operator=(const srtpSession&) = delete;

  bool protectRtp(std::string& packet);      // in place; grows by rtpTagSize
  bool protectRtcp(std::string& packet);     // in place; grows by rtcpTrailerSize
  bool unprotectRtcp(std::string& packet);   // in place; false when it does not authenticate or is replayed

 private:
  struct state;
  explicit srtpSession(std::unique_ptr<state> s);
  std::unique_ptr<state> state_;
};

}  // namespace host::webrtc
