// Datagrams from the network as a DTLS transport sees them (a server waiting for a ClientHello, or a client
// that has sent one), or as SRTCP from the phone. Nothing may crash or leak; the transport stays in a state it
// names, and SRTCP that does not authenticate is left as it was.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "webrtc/dtls/dtls_identity.h"
#include "webrtc/dtls/dtls_transport.h"
#include "webrtc/dtls/srtp_session.h"

using host::webrtc::dtlsTransport;
using host::webrtc::rtcClock;

namespace {

// Cuts the input into datagrams, each after a two-byte big-endian length.
template <class F>
void eachDatagram(std::string_view in, F&& f) {
  while (in.size() >= 2) {
    std::size_t n = (static_cast<unsigned char>(in[0]) << 8) | static_cast<unsigned char>(in[1]);
    in.remove_prefix(2);
    std::string_view datagram = in.substr(0, n);
    in.remove_prefix(datagram.size());
    f(datagram);
  }
}

void srtcp(std::string_view in) {
  static const auto session = host::webrtc::srtpSession::create(
      {std::string(16, 'k'), std::string(14, 's'), std::string(16, 'K'), std::string(14, 'S')}).value;
  if (!session) std::abort();
  eachDatagram(in, [](std::string_view d) {
    std::string packet(d);
    if (!session->unprotectRtcp(packet) && packet != d) std::abort();
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const auto identity = host::webrtc::makeDtlsIdentity("fuzz").value;
  if (size < 1 || !identity) return 0;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // The first byte picks the reader: bit 1 SRTCP, else DTLS with bit 0 the role.
  char mode = in[0];
  in.remove_prefix(1);
  if (mode & 2) {
    srtcp(in);
    return 0;
  }
  auto role = (mode & 1) ? dtlsTransport::role::client : dtlsTransport::role::server;
  std::size_t sent = 0;
  dtlsTransport t(role, identity, identity->fingerprint, [&sent](std::string_view d) { sent += d.size(); });
  t.onData = [](std::string_view d) {
    if (d.empty()) std::abort();
  };
  auto now = rtcClock::time_point{} + std::chrono::hours(1);
  t.start(now);
  eachDatagram(in, [&](std::string_view datagram) {
    t.onDatagram(datagram, now);
    now += std::chrono::milliseconds(300);
    t.tick(now);
    if (t.current() == dtlsTransport::state::handshaking && t.nextTimeout() < now) std::abort();
  });
  t.close();
  return 0;
}
