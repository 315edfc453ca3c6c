#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/udp_socket.h"
#include "webrtc/dtls/dtls_transport.h"
#include "webrtc/ice/ice_agent.h"
#include "webrtc/peer/event_gate.h"
#include "webrtc/peer/video_sender.h"
#include "webrtc/rtc_stack.h"
#include "webrtc/sctp/sctp_association.h"
#include "webrtc/sdp/sdp_offer.h"

namespace host::webrtc {

// One phone's connection: its UDP sockets, ICE, DTLS, SRTP and SCTP, all driven by one thread of its own
// ("rtc-peer"), and the video track that the capture thread writes to.
class peerConnection final : public rtcConnection {
 public:
  // Answers the offer (non-trickle, every candidate gathered within ice.gatherLimit) and starts the
  // connection's thread. On error nothing stays open.
  static rtcNegotiated negotiate(const std::string& offerSdp, const rtcIceSettings& ice, rtcEvents events);

  ~peerConnection() override;
  void writeSample(std::string_view annexB, std::chrono::nanoseconds duration) override;
  void close() override;

  Error sendData(std::string_view data, bool binary) override;

 private:
  struct setup;
  peerConnection(setup s, rtcEvents events);

  void run();
  void onDatagram(int socket, const netAddress& from, std::string& datagram, rtcClock::time_point now);
  void sendIce(const std::vector<iceOut>& out);
  bool trusted(int socket, const netAddress& from) const;
  void sendDtls(std::string_view record);
  void afterIce(rtcClock::time_point now);
  void afterDtls(rtcClock::time_point now);
  void flushSctp();
  void reportState();
  rtcClock::time_point nextWake(rtcClock::time_point now) const;

  sdpOffer offer_;
  bool dtlsClient_ = true;
  std::unique_ptr<net::udpSockets> sockets_;
  std::unique_ptr<iceAgent> ice_;      // peer thread
  std::unique_ptr<dtlsTransport> dtls_;  // peer thread; created once ICE chose a route
  std::mutex sctpPtrMu_;  // guards sctp_ against sendData() from other threads
  std::unique_ptr<sctpAssociation> sctp_;
  std::optional<iceAgent::route> route_;     // peer thread: where DTLS and media go
  std::optional<iceAgent::route> selected_;  // peer thread: the agent's choice when last looked at
  std::vector<iceAgent::route> trusted_;     // peer thread: pairs whose checks we answered with success
  bool mediaStarted_ = false;
  bool remoteClosed_ = false;
  bool mediaFailed_ = false;
  rtcClock::time_point nextReport_{};
  videoSender video_;
  eventGate gate_;

  std::mutex sctpMu_;  // guards the two below: usrsctp's threads hand packets and channels over here (after sctpPtrMu_)
  std::vector<std::string> sctpOut_;
  std::optional<std::uint16_t> channel_;
  std::atomic<bool> sctpClosed_{false};

  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::once_flag closeOnce_;
};

}  // namespace host::webrtc
