/*
 * Sends one video track as SRTP and builds the RTCP sender reports that tie its timestamps to
 * wall-clock time. start() supplies the session and route that write() needs, setRoute() redirects
 * later packets, and stop() drops both. A report is built by senderReport() and sent separately by
 * sendRtcp(), which does nothing if the route has gone in between.
 */
#include "webrtc/peer/video_sender.h"

#include "webrtc/peer/peer_address.h"
#include "webrtc/rtp/rtcp.h"

namespace host::webrtc {

namespace {

constexpr std::uint64_t kRtpClock = 90000;

// Seconds since 1900 in the upper 32 bits, their fraction in the lower.
std::uint64_t ntpTime(std::chrono::system_clock::time_point wall) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wall.time_since_epoch()).count();
  // The constant is the number of seconds from 1900 to 1970. Half a second becomes the fraction
  // 0x80000000.
  std::uint64_t seconds = std::uint64_t(ns / 1'000'000'000) + 2'208'988'800ULL;
  std::uint64_t fraction = (std::uint64_t(ns % 1'000'000'000) << 32) / 1'000'000'000;
  return seconds << 32 | fraction;
}

}  // namespace

videoSender::videoSender(net::udpSockets& sockets, params p)
    : sockets_(sockets), p_(std::move(p)), packetizer_(p_.payloadType, p_.ssrc, p_.firstSeq) {}

void videoSender::write(std::string_view annexB, std::chrono::nanoseconds duration) {
  std::lock_guard lock(mu_);
  if (!srtp_ || !route_ || annexB.empty()) return;
  // Taken from the total time so that rounding does not add up: three units of 33,333,333 ns reach
  // 8999 ticks, where adding 2999 each time would give 8997.
  const std::uint32_t ts = p_.firstTimestamp + std::uint32_t(elapsedNs_ * kRtpClock / 1'000'000'000);
  elapsedNs_ += std::uint64_t(std::max<std::int64_t>(0, duration.count()));
  lastTimestamp_ = ts;
  lastWrite_ = rtcClock::now();
  packetizer_.packetize(annexB, ts, [this](std::string& packet) {
    // Runs with mu_ held, so the session and route cannot change between packets of one unit.
    if (srtp_->protectRtp(packet)) sockets_.sendTo(route_->socket, packet, to_);
  });
}

void videoSender::start(std::unique_ptr<srtpSession> srtp, const iceAgent::route& route) {
  std::lock_guard lock(mu_);
  srtp_ = std::move(srtp);
  route_ = route;
  to_ = toUdp(route.remote);
}

void videoSender::setRoute(const iceAgent::route& route) {
  std::lock_guard lock(mu_);
  // Before start() and after stop() there is no route to replace, and a new one must not revive
  // sending.
  if (!route_) return;
  route_ = route;
  to_ = toUdp(route.remote);
}

void videoSender::stop() {
  std::lock_guard lock(mu_);
  srtp_.reset();
  route_.reset();
}

bool videoSender::unprotectRtcp(std::string& packet) {
  std::lock_guard lock(mu_);
  return srtp_ && srtp_->unprotectRtcp(packet);
}

std::optional<std::string> videoSender::senderReport(std::chrono::system_clock::time_point wall,
                                                     rtcClock::time_point now) {
  std::lock_guard lock(mu_);
  if (!srtp_ || !route_ || !lastWrite_ || packetizer_.packetCount() == reportedPackets_) return std::nullopt;
  // Recorded before protection, so a report that fails there is not retried until more packets
  // have been counted.
  reportedPackets_ = packetizer_.packetCount();
  // The RTP time of this moment: the last unit's, moved on by the time since it was written.
  auto since = std::chrono::duration_cast<std::chrono::microseconds>(now - *lastWrite_).count();
  // A report 10 ms after the last write adds 900 ticks to that unit's timestamp.
  std::uint32_t ts = lastTimestamp_ + std::uint32_t(std::uint64_t(std::max<std::int64_t>(0, since)) * kRtpClock / 1'000'000);
  std::string sr = rtcpSenderReport(p_.ssrc, ntpTime(wall), ts, packetizer_.packetCount(), packetizer_.octetCount(),
                                    p_.cname);
  if (!srtp_->protectRtcp(sr)) return std::nullopt;
  return sr;
}

void videoSender::sendRtcp(const std::string& packet) {
  std::lock_guard lock(mu_);
  if (route_) sockets_.sendTo(route_->socket, packet, to_);
}

std::uint32_t videoSender::packetsSent() const {
  std::lock_guard lock(mu_);
  return packetizer_.packetCount();
}

}  // namespace host::webrtc
