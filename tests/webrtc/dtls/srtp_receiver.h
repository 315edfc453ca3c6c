/*
 * Wraps one inbound libsrtp session built from a key and a salt; callers check ok() first, then
 * unprotect packets in place, one after another against the same replay state.
 */
#pragma once

#include <srtp2/srtp.h>

#include <cstring>
#include <string>

#include "webrtc/dtls/srtp_library.h"

namespace host::webrtc::test {

// The phone's half for the tests: unprotects SRTP under the sender's key, as a browser does with what the
// host sends.
class srtpReceiver {
 public:
  srtpReceiver(const std::string& key, const std::string& salt) {
    srtpLibrary();
    // libsrtp takes key and salt as one block, the key in bytes 0 to 15 and the salt in 16 to 29,
    // so the strings must hold at least 16 and 14 bytes.
    unsigned char master[30];
    std::memcpy(master, key.data(), 16);
    std::memcpy(master + 16, salt.data(), 14);
    srtp_policy_t policy{};
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    policy.ssrc.type = ssrc_any_inbound;
    policy.key = master;
    policy.window_size = 128;
    ok_ = srtp_create(&session_, &policy) == srtp_err_status_ok;
  }
  ~srtpReceiver() {
    if (ok_) srtp_dealloc(session_);
  }
  srtpReceiver(const srtpReceiver&) = delete;
  srtpReceiver& operator=(const srtpReceiver&) = delete;

  bool ok() const { return ok_; }
  bool unprotectRtp(std::string& packet) {
    // Goes in as the size with the tag and comes out without it; a refused packet keeps its size.
    int len = static_cast<int>(packet.size());
    if (srtp_unprotect(session_, packet.data(), &len) != srtp_err_status_ok) return false;
    packet.resize(static_cast<std::size_t>(len));
    return true;
  }

 private:
  srtp_t session_ = nullptr;
  bool ok_ = false;
};

}  // namespace host::webrtc::test
