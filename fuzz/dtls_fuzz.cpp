// Datagrams from the network as a DTLS transport sees them: a server waiting for a ClientHello, or a client
// that has sent one. Nothing may crash or leak; the transport stays in a state it names.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "webrtc/dtls/dtls_identity.h"
#include "webrtc/dtls/dtls_transport.h"

using host::webrtc::dtlsTransport;
using host::webrtc::rtcClock;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const auto identity = host::webrtc::makeDtlsIdentity("fuzz").value;
  if (size < 1 || !identity) return 0;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // The first byte picks the role; then datagrams, each after a two-byte big-endian length.
  auto role = (in[0] & 1) ? dtlsTransport::role::client : dtlsTransport::role::server;
  in.remove_prefix(1);
  std::size_t sent = 0;
  dtlsTransport t(role, identity, identity->fingerprint, [&sent](std::string_view d) { sent += d.size(); });
  t.onData = [](std::string_view d) {
    if (d.empty()) std::abort();
  };
  auto now = rtcClock::time_point{} + std::chrono::hours(1);
  t.start(now);
  while (in.size() >= 2) {
    std::size_t n = (static_cast<unsigned char>(in[0]) << 8) | static_cast<unsigned char>(in[1]);
    in.remove_prefix(2);
    std::string_view datagram = in.substr(0, n);
    in.remove_prefix(datagram.size());
    t.onDatagram(datagram, now);
    now += std::chrono::milliseconds(300);
    t.tick(now);
    if (t.current() == dtlsTransport::state::handshaking && t.nextTimeout() < now) std::abort();
  }
  t.close();
  return 0;
}
