/*
 * Encrypts outgoing RTP and RTCP and decrypts incoming RTCP in the caller's own string. create
 * starts libsrtp, checks the key sizes and builds one session per direction; protectRtp and
 * protectRtcp share the outbound one, and unprotectRtcp uses the inbound one. All three go through
 * inPlace, which handles the change in packet length and turns a libsrtp failure into false.
 */
#include "webrtc/dtls/srtp_session.h"

#include <srtp2/srtp.h>

#include <cstring>

#include "webrtc/dtls/srtp_library.h"

namespace host::webrtc {

// Two libsrtp sessions: a session holds one wildcard (ssrc_any_*) policy only.
struct srtpSession::state {
  srtp_t outbound = nullptr;
  srtp_t inbound = nullptr;
  ~state() {
    if (outbound) srtp_dealloc(outbound);
    if (inbound) srtp_dealloc(inbound);
  }
};

srtpSession::srtpSession(std::unique_ptr<state> s) : state_(std::move(s)) {}
srtpSession::~srtpSession() = default;

Result<std::unique_ptr<srtpSession>> srtpSession::create(const srtpKeyMaterial& keys) {
  using out = std::unique_ptr<srtpSession>;
  if (Error e = srtpLibrary()) return fail<out>(e);
  // The copies below take fixed lengths, so these sizes must hold first.
  if (keys.localKey.size() != 16 || keys.localSalt.size() != 14 || keys.remoteKey.size() != 16 ||
      keys.remoteSalt.size() != 14) {
    return fail<out>(Error("SRTP: keys of the wrong size"));
  }
  // libsrtp wants key then salt in one buffer, and reads it while srtp_create runs.
  unsigned char outboundKey[30], inboundKey[30];
  std::memcpy(outboundKey, keys.localKey.data(), 16);
  std::memcpy(outboundKey + 16, keys.localSalt.data(), 14);
  std::memcpy(inboundKey, keys.remoteKey.data(), 16);
  std::memcpy(inboundKey + 16, keys.remoteSalt.data(), 14);

  // Zeroed first: srtp_create follows the policy's next pointer, and null ends the list after one.
  srtp_policy_t outbound{}, inbound{};
  for (srtp_policy_t* p : {&outbound, &inbound}) {
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&p->rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&p->rtcp);
    // Each packet goes out once (no retransmissions), so a repeated index is a fault, not a resend.
    p->allow_repeat_tx = 0;
    p->window_size = 1024;
  }
  // A wildcard lets streams be set up as their SSRCs appear, so none has to be known here.
  outbound.ssrc.type = ssrc_any_outbound;
  outbound.key = outboundKey;
  inbound.ssrc.type = ssrc_any_inbound;
  inbound.key = inboundKey;

  auto s = std::make_unique<state>();
  srtp_err_status_t status = srtp_create(&s->outbound, &outbound);
  // Nulled so that ~state deallocates only sessions that were created.
  if (status != srtp_err_status_ok) s->outbound = nullptr;
  if (status == srtp_err_status_ok) {
    status = srtp_create(&s->inbound, &inbound);
    if (status != srtp_err_status_ok) s->inbound = nullptr;
  }
  std::memset(outboundKey, 0, sizeof outboundKey);
  std::memset(inboundKey, 0, sizeof inboundKey);
  if (status != srtp_err_status_ok) return fail<out>(Error("srtp_create: status " + std::to_string(status)));
  return {out(new srtpSession(std::move(s))), {}};
}

namespace {

// libsrtp works in place and needs the room for what it appends already there.
template <class F>
bool inPlace(std::string& packet, std::size_t grows, F&& call) {
  // libsrtp takes the length as an int, and the grown packet must still fit one.
  if (packet.size() > static_cast<std::size_t>(INT32_MAX) - grows) return false;
  std::size_t size = packet.size();
  packet.resize(size + grows);
  // len holds the real length going in and the result coming out: 1200 bytes of RTP are given room
  // for 1210 and end at 1210, while a 66-byte SRTCP packet shrinks to 52.
  int len = static_cast<int>(size);
  if (call(packet.data(), &len) != srtp_err_status_ok) {
    packet.resize(size);
    return false;
  }
  packet.resize(static_cast<std::size_t>(len));
  return true;
}

}  // namespace

bool srtpSession::protectRtp(std::string& packet) {
  return inPlace(packet, rtpTagSize, [&](char* d, int* n) { return srtp_protect(state_->outbound, d, n); });
}

bool srtpSession::protectRtcp(std::string& packet) {
  return inPlace(packet, rtcpTrailerSize, [&](char* d, int* n) { return srtp_protect_rtcp(state_->outbound, d, n); });
}

bool srtpSession::unprotectRtcp(std::string& packet) {
  return inPlace(packet, 0, [&](char* d, int* n) { return srtp_unprotect_rtcp(state_->inbound, d, n); });
}

}  // namespace host::webrtc
