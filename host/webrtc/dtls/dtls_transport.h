#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "webrtc/dtls/dtls_identity.h"
#include "webrtc/dtls/dtls_timer.h"
#include "webrtc/dtls/srtp_key_export.h"

namespace host::webrtc {

// DTLS 1.2 with the use_srtp extension (SRTP_AES128_CM_HMAC_SHA1_80) over datagrams the caller moves: records
// come in through onDatagram, go out through sendDatagram, and time is the caller's (tick at nextTimeout). The
// peer's certificate is trusted when its SHA-256 matches the fingerprint from its SDP. Called from one thread.
class dtlsTransport {
 public:
  enum class role { client, server };
  enum class state { handshaking, connected, failed, closed };
  static constexpr std::chrono::seconds handshakeLimit{15};

  dtlsTransport(role r, std::shared_ptr<const dtlsIdentity> id, std::string remoteFingerprint,
                std::function<void(std::string_view)> sendDatagram);
  ~dtlsTransport();
  dtlsTransport(const dtlsTransport&) = delete;
  dtlsTransport& operator=(const dtlsTransport&) = delete;

  void start(rtcClock::time_point now);                                // the client sends its ClientHello
  void onDatagram(std::string_view record, rtcClock::time_point now);  // first byte 20..63
  void tick(rtcClock::time_point now);                                 // retransmissions, the handshake limit
  rtcClock::time_point nextTimeout() const;                            // max() when nothing waits
  state current() const;
  std::optional<srtpKeyMaterial> srtpKeys() const;  // once connected
  Error send(std::string_view appData);             // one record (up to 16 KiB): an SCTP packet
  std::function<void(std::string_view)> onData;     // application data received
  void close();                                     // sends close_notify once
  Error failure() const;                            // why it failed, for the log

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace host::webrtc
