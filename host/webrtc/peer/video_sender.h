#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "net/udp_socket.h"
#include "webrtc/dtls/srtp_session.h"
#include "webrtc/ice/ice_agent.h"
#include "webrtc/rtp/h264_packetizer.h"

namespace host::webrtc {

// The video track's sending side: RTP packets of each access unit, SRTP-protected and sent on the selected
// route without blocking. write() runs on the capture thread, the rest on the peer's; one short lock
// between them, which also serialises every use of the SRTP session.
class videoSender {
 public:
  struct params {
    std::uint8_t payloadType = 0;
    std::uint32_t ssrc = 0;
    std::uint16_t firstSeq = 0;
    std::uint32_t firstTimestamp = 0;
    std::string cname;
  };
  videoSender(net::udpSockets& sockets, params p);

  // Capture thread. Dropped until start(), after stop(), and when the socket's buffer is full; the timestamp
  // of the next unit advances by duration (90 kHz) either way once started.
  void write(std::string_view annexB, std::chrono::nanoseconds duration);

  // Peer thread.
  void start(std::unique_ptr<srtpSession> srtp, const iceAgent::route& route);
  void setRoute(const iceAgent::route& route);  // ICE chose another pair
  void stop();                                  // no packet goes out after it returns
  bool unprotectRtcp(std::string& packet);
  // An SRTCP sender report for `now`, when packets went out since the last one.
  std::optional<std::string> senderReport(std::chrono::system_clock::time_point wall, rtcClock::time_point now);
  void sendRtcp(const std::string& packet);

  std::uint32_t ssrc() const { return p_.ssrc; }
  std::uint32_t packetsSent() const;

 private:
  net::udpSockets& sockets_;
  const params p_;
  mutable std::mutex mu_;  // guards everything below
  h264Packetizer packetizer_;
  std::unique_ptr<srtpSession> srtp_;
  std::optional<iceAgent::route> route_;
  net::udpEndpoint to_;
  std::uint64_t elapsedNs_ = 0;   // media time of the next unit since the first
  std::uint32_t lastTimestamp_ = 0;
  std::optional<rtcClock::time_point> lastWrite_;
  std::uint32_t reportedPackets_ = 0;
};

}  // namespace host::webrtc
