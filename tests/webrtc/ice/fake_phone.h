#pragma once

#include <optional>
#include <string>

#include "webrtc/ice/ice_agent.h"
#include "webrtc/stun/stun_attributes.h"
#include "webrtc/stun/stun_message.h"

namespace host::webrtc::testing {

// How a check from the phone is spoiled.
enum class flaw { none, wrongPassword, wrongUsername, badFingerprint, noIntegrity, noPriority, unknownRequired };

// The controlling side, as a browser plays it, built from the same STUN code as the agent.
struct fakePhone {
  iceCredentials own{"phU1", "phonePasswordPhonePass12"};
  iceCredentials host{"hoU1", "hostPasswordHostPassword"};
  std::uint64_t tieBreaker = 0x5555555555555555;
  std::uint32_t priority = 1853824767;  // the prflx priority a browser gives its checks
  bool claimControlled = false;         // a confused peer that also thinks it is controlled

  std::string check(bool useCandidate, flaw f = flaw::none, stunTransaction id = {1, 2, 3}) const {
    stunMessage m;
    m.transaction = id;
    m.add(stunAttr::username, f == flaw::wrongUsername ? "hoU2:" + own.ufrag : host.ufrag + ":" + own.ufrag);
    if (f != flaw::noPriority) m.add(stunAttr::priority, u32Value(priority));
    m.add(claimControlled ? stunAttr::iceControlled : stunAttr::iceControlling, u64Value(tieBreaker));
    if (useCandidate) m.add(stunAttr::useCandidate, "");
    if (f == flaw::unknownRequired) m.add(0x7fff, "must understand");
    std::optional<std::string_view> key;
    if (f != flaw::noIntegrity) key = f == flaw::wrongPassword ? std::string_view("notTheHostPassword0000") : host.pwd;
    std::string wire = buildStun(m, key, true);
    if (f == flaw::badFingerprint) wire.back() = static_cast<char>(wire.back() ^ 1);
    return wire;
  }

  // The phone's answer to a request the host sent it, seen coming from `from`; nothing when the request is not
  // a properly signed check for this phone.
  std::optional<std::string> answer(std::string_view request, const netAddress& from) const {
    auto m = parseStun(request);
    if (!m || m->cls != stunClass::request || !stunFingerprintOk(request, *m) ||
        !stunIntegrityOk(request, *m, own.pwd))
      return std::nullopt;
    const stunAttribute* user = m->find(stunAttr::username);
    if (!user || user->value != own.ufrag + ":" + host.ufrag) return std::nullopt;
    stunMessage r;
    r.cls = stunClass::success;
    r.transaction = m->transaction;
    r.add(stunAttr::xorMappedAddress, xorAddressValue(from, m->transaction));
    return buildStun(r, std::string_view(own.pwd), true);
  }
};

}  // namespace host::webrtc::testing
