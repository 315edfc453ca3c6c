// The ICE agent fed what anyone on the network could send: arbitrary datagrams from arbitrary addresses, well
// formed checks (good or spoiled, nominating or not), answers to its own requests, offered candidates and time
// passing, as a script read from the input. Whatever happens, it never crashes, everything it sends is
// fingerprinted STUN on one of its sockets, and it never routes to a pair no authenticated message vouched for.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "webrtc/ice/ice_agent.h"
#include "webrtc/stun/stun_attributes.h"
#include "webrtc/stun/stun_message.h"

namespace {

using namespace host::webrtc;
using namespace std::chrono_literals;

void check(bool ok) {
  if (!ok) std::abort();
}

const iceCredentials hostCreds{"hoU1", "hostPasswordHostPassword"};
const iceCredentials phoneCreds{"phU1", "phonePasswordPhonePass12"};

netAddress addr(std::string_view ip, std::uint16_t port) { return *netAddress::parse(ip, port); }

struct reader {
  std::string_view in;
  std::uint8_t byte() {
    if (in.empty()) return 0;
    auto b = static_cast<std::uint8_t>(in[0]);
    in.remove_prefix(1);
    return b;
  }
  std::string_view bytes(std::size_t n) {
    n = std::min(n, in.size());
    auto s = in.substr(0, n);
    in.remove_prefix(n);
    return s;
  }
};

struct world {
  std::vector<netAddress> peers = {addr("198.51.100.7", 40000), addr("198.51.100.8", 40001),
                                   addr("2001:db8::30", 40002), addr("192.168.1.30", 9)};
  iceAgent agent{hostCreds, phoneCreds,
                 {{0, hostCandidate(addr("192.168.1.20", 50000), 65535)},
                  {0, srflxCandidate(addr("203.0.113.9", 61234), addr("192.168.1.20", 50000), 65535)},
                  {1, hostCandidate(addr("2001:db8::20", 50001), 65000)}},
                 {},
                 0x7000000000000000};
  rtcClock::time_point now = rtcClock::time_point{} + 1000h;
  std::vector<iceOut> sentRequests;
  std::set<std::pair<int, std::string>> vouched;  // (socket, address) an authenticated message came over

  void took(const std::vector<iceOut>& outs) {
    for (const auto& o : outs) {
      check(o.socket == 0 || o.socket == 1);
      auto m = parseStun(o.datagram);
      check(m && stunFingerprintOk(o.datagram, *m));
      if (m->cls == stunClass::request) {
        check(stunIntegrityOk(o.datagram, *m, phoneCreds.pwd));
        if (sentRequests.size() < 256) sentRequests.push_back(o);
      }
    }
    auto route = agent.selected();
    if (route) check(vouched.count({route->socket, route->remote.text()}) > 0);
    if (agent.state() == iceState::connected || agent.state() == iceState::disconnected) check(route.has_value());
    if (agent.state() == iceState::checking) check(!route);
  }

  // The oracle's own judgement of what vouches for a path: a request signed for us with the right USERNAME,
  // or a signed success answering a request the agent sent over the same path.
  void judge(int socket, const netAddress& from, std::string_view d) {
    auto m = parseStun(d);
    if (!m || !stunFingerprintOk(d, *m)) return;
    if (m->cls == stunClass::request) {
      const stunAttribute* u = m->find(stunAttr::username);
      if (u && u->value == hostCreds.ufrag + ":" + phoneCreds.ufrag && stunIntegrityOk(d, *m, hostCreds.pwd))
        vouched.insert({socket, from.text()});
    } else if (m->cls == stunClass::success && stunIntegrityOk(d, *m, phoneCreds.pwd)) {
      for (const auto& r : sentRequests)
        if (r.socket == socket && r.to == from && parseStun(r.datagram)->transaction == m->transaction)
          vouched.insert({socket, from.text()});
    }
  }

  // A failed agent stays silent.
  void ticked() {
    bool failed = agent.state() == iceState::failed;
    auto outs = agent.tick(now);
    if (failed) check(outs.empty() && agent.state() == iceState::failed);
    took(outs);
  }

  void deliver(int socket, const netAddress& from, std::string_view d) {
    judge(socket, from, d);
    bool failed = agent.state() == iceState::failed;
    auto outs = agent.onStun(socket, from, d, now);
    if (failed) check(outs.empty() && agent.state() == iceState::failed);
    took(outs);
  }
};

std::string phoneCheck(reader& r) {
  std::uint8_t flags = r.byte();
  stunMessage m;
  for (auto& b : m.transaction) b = r.byte();
  m.add(stunAttr::username, flags & 1 ? "hoU1:phU2" : "hoU1:phU1");
  if (!(flags & 2)) m.add(stunAttr::priority, u32Value(1853824767 + r.byte()));
  std::uint64_t tie = static_cast<std::uint64_t>(r.byte()) << 56;
  m.add(flags & 4 ? stunAttr::iceControlled : stunAttr::iceControlling, u64Value(tie));
  if (flags & 8) m.add(stunAttr::useCandidate, "");
  std::optional<std::string_view> key;
  if (!(flags & 16)) key = flags & 32 ? std::string_view("wrongPassword") : std::string_view(hostCreds.pwd);
  return buildStun(m, key, !(flags & 64));
}

// A success (or error) for one of the agent's requests, from where it went or elsewhere, signed or not.
std::pair<netAddress, std::string> answer(world& w, reader& r) {
  std::uint8_t pick = r.byte(), flags = r.byte();
  if (w.sentRequests.empty()) return {w.peers[0], ""};
  const iceOut& req = w.sentRequests[pick % w.sentRequests.size()];
  auto q = parseStun(req.datagram);
  stunMessage m;
  m.cls = flags & 1 ? stunClass::error : stunClass::success;
  m.transaction = q->transaction;
  if (flags & 1)
    m.add(stunAttr::errorCode, errorCodeValue(flags & 2 ? 487 : 400, "x"));
  else
    m.add(stunAttr::xorMappedAddress, xorAddressValue(w.peers[flags >> 4 & 3], m.transaction));
  auto pwd = flags & 4 ? std::string_view("wrongPassword") : std::string_view(phoneCreds.pwd);
  netAddress from = flags & 8 ? w.peers[flags >> 6 & 3] : req.to;
  return {from, buildStun(m, pwd, true)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  world w;
  reader r{std::string_view(reinterpret_cast<const char*>(data), size)};
  w.took(w.agent.tick(w.now));
  for (int steps = 0; !r.in.empty() && steps < 200; ++steps) {
    std::uint8_t op = r.byte();
    int socket = op >> 4 & 1;
    const netAddress& from = w.peers[op >> 5 & 3];
    switch (op & 7) {
      case 0: {  // raw bytes
        std::size_t n = r.byte();
        w.deliver(socket, from, r.bytes(n));
        break;
      }
      case 1:
        w.deliver(socket, from, phoneCheck(r));
        break;
      case 2: {
        auto [at, d] = answer(w, r);
        if (!d.empty()) w.deliver(socket, at, d);
        break;
      }
      case 3: {  // time passes, the agent's timer runs
        auto until = w.now + std::chrono::milliseconds(r.byte() * 40);
        for (int guard = 0; guard < 2000; ++guard) {
          auto at = std::max(w.now, w.agent.nextTick());
          if (at > until) break;
          w.now = at;
          w.ticked();
        }
        w.now = until;
        w.ticked();
        break;
      }
      case 4: {
        iceCandidate c = hostCandidate(from, r.byte());
        w.agent.addRemote(c);
        break;
      }
      case 5:  // a datagram on a socket the agent does not have
        w.deliver(7, from, phoneCheck(r));
        break;
      default: {  // a well formed check with a trailing mutation
        std::string d = phoneCheck(r);
        std::size_t at = r.byte();
        if (at < d.size()) d[at] = static_cast<char>(d[at] ^ r.byte());
        w.deliver(socket, from, d);
        break;
      }
    }
  }
  return 0;
}
