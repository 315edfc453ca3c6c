/*
 * Builds a STUN Binding request and reads the mapped address from its answer. The caller keeps the
 * returned srflxRequest while it waits, because the random transaction id in it ties an answer to
 * its request.
 */
#include "webrtc/ice/srflx_request.h"

#include "platform/random.h"
#include "webrtc/stun/stun_attributes.h"
#include "webrtc/stun/stun_message.h"

namespace host::webrtc {

srflxRequest makeSrflxRequest() {
  stunMessage m;
  auto random = platform::randomBytes(m.transaction.size());
  for (std::size_t i = 0; i < m.transaction.size() && i < random.value.size(); ++i)
    m.transaction[i] = static_cast<std::uint8_t>(random.value[i]);
  // Some servers answer only requests that carry FINGERPRINT; none needs more.
  return {buildStun(m, std::nullopt, true), m.transaction};
}

std::optional<netAddress> srflxAnswer(const srflxRequest& req, std::string_view datagram) {
  auto m = parseStun(datagram);
  if (!m || m->method != stunBinding || m->cls != stunClass::success || m->transaction != req.transaction)
    return std::nullopt;
  // A missing fingerprint is accepted; one that is there must match.
  if (m->fingerprintAt && !stunFingerprintOk(datagram, *m)) return std::nullopt;
  const stunAttribute* a = m->find(stunAttr::xorMappedAddress);
  if (!a) return std::nullopt;
  return readXorAddress(a->value, m->transaction);
}

}  // namespace host::webrtc
