// A device viewer's text messages: any bytes a phone (or whoever holds a token) sends on "/ws". The decoder
// gives a whole message or nothing; what the handler then does with one (its acknowledgement in the window
// arithmetic, its touch and text in control messages) must stay defined for every value it carries, which
// UndefinedBehaviorSanitizer checks here.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "stream/control_msgs.h"
#include "stream/viewer.h"
#include "stream/ws_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  // The first 8 bytes, when there are that many, say how much was sent before the message arrives.
  std::int64_t sent = 0;
  if (size >= 8) {
    std::uint64_t raw;
    std::memcpy(&raw, data, 8);
    sent = std::int64_t(raw >> 2);  // a count of bytes: never negative
  }
  // The fixed-form acknowledgement reader agrees with the JSON reader on every text it accepts.
  const std::string_view whole(reinterpret_cast<const char*>(data), size);
  if (auto quick = host::readPlainAck(whole)) {
    auto full = host::decodeWsMessage(whole);
    if (!full || full->t != "a" || full->n != *quick) std::abort();
  }
  auto m = host::decodeWsMessage(whole);
  if (!m && size >= 8) m = host::decodeWsMessage(std::string_view(reinterpret_cast<const char*>(data) + 8, size - 8));
  if (!m) return 0;
  if (m->t.size() + m->k.size() + m->text.size() > size * 4 + 64) std::abort();
  if (m->ids.size() > size) std::abort();

  host::viewer v(1, 1);
  v.sent = sent;
  v.acked = sent / 2;
  v.takeAck(m->n);
  if (v.acked < 0 || v.acked > v.sent) std::abort();
  if (v.unacked() < 0 || v.unacked() > v.sent) std::abort();
  (void)(v.unacked() <= host::viewerWindowBytes);

  if (host::touchMsg(int(m->p & 3), m->p, m->x, m->y, 720, 1280).size() != 32) std::abort();
  if (host::textMsg(m->text).size() > 5 + host::maxInjectedText) std::abort();
  host::keyCodeFor(m->k);
  return 0;
}
