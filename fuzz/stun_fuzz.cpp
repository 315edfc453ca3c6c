// What reaches the shared UDP port and the offer's candidate lines: STUN messages (parsed, their integrity and
// fingerprint checked, their attributes read, as the agent and the server-reflexive request do) and, by the
// first byte, candidate lines and STUN server URLs. Parsed messages must build back to the same attributes, and candidates and
// addresses must read back as written.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "webrtc/ice/ice_candidate.h"
#include "webrtc/ice/ice_gathering.h"
#include "webrtc/ice/srflx_request.h"
#include "webrtc/stun/stun_attributes.h"
#include "webrtc/stun/stun_message.h"

namespace {

using namespace host::webrtc;

void check(bool ok) {
  if (!ok) std::abort();
}

void stunDatagram(std::string_view d) {
  auto m = parseStun(d);
  if (!m) return;
  check(looksLikeStun(d));
  stunIntegrityOk(d, *m, "VOkJxbRl1RmTxUk/WvJxBt");
  bool fingerprint = stunFingerprintOk(d, *m);
  check(!fingerprint || m->fingerprintAt);
  for (const auto& a : m->attributes) {
    check(a.value.size() <= d.size());
    if (auto x = readXorAddress(a.value, m->transaction)) check(readXorAddress(xorAddressValue(*x, m->transaction), m->transaction) == x);
    readErrorCode(a.value);
    readU32(a.value);
    readU64(a.value);
  }
  // Built again (the integrity and fingerprint left out), the message parses to the same attributes.
  stunMessage plain = *m;
  std::erase_if(plain.attributes, [](const stunAttribute& a) {
    return a.type == stunAttr::messageIntegrity || a.type == stunAttr::fingerprint;
  });
  auto again = parseStun(buildStun(plain, std::nullopt, false));
  check(again && again->method == m->method && again->cls == m->cls && again->transaction == m->transaction);
  check(again->attributes.size() == plain.attributes.size());
  for (std::size_t i = 0; i < plain.attributes.size(); ++i)
    check(again->attributes[i].type == plain.attributes[i].type && again->attributes[i].value == plain.attributes[i].value);
  // Signed and fingerprinted by us, it passes both checks.
  std::string wire = buildStun(plain, std::string_view("key"), true);
  auto signedBack = parseStun(wire);
  check(signedBack && stunIntegrityOk(wire, *signedBack, "key") && stunFingerprintOk(wire, *signedBack));

  srflxRequest req{{}, m->transaction};
  if (auto mapped = srflxAnswer(req, d)) check(m->cls == stunClass::success);
}

void candidateLine(std::string_view line) {
  auto c = iceCandidate::parse(line);
  if (!c) return;
  std::string written = c->attribute();
  auto back = iceCandidate::parse(written);
  check(back && back->attribute() == written && back->addr == c->addr);
  auto ip = netAddress::parse(c->addr.ipText(), c->addr.port);
  check(ip && *ip == c->addr);
}

void stunUrl(std::string_view url) {
  auto s = parseStunUrl(url);
  if (s) check(!s->host.empty() && s->port != 0 && s->host.size() < url.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (!in.empty() && (in[0] == 'a' || in[0] == 'c'))
    candidateLine(in);
  else if (!in.empty() && in[0] == 's')
    stunUrl(in);
  else
    stunDatagram(in);
  return 0;
}
