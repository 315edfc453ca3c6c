// Messages from the relay on the control socket: any bytes the relay (or whoever poses as it) sends. The
// decoder must give a whole message or nothing, and what it gives must be usable as it is.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "relay/control_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  auto m = host::decodeControlMessage(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!m) return 0;
  // A message is never larger than its text: every string came out of it.
  size_t total = m->t.size() + m->code.size() + m->sid.size() + m->path.size() + m->method.size() + m->ctype.size();
  for (const auto& k : m->list) total += k.size();
  if (m->owner) total += m->owner->size();
  for (const auto& p : m->phones) total += p.K.size() + p.Name.size() + p.Role.size();
  if (total > size * 4 + 64) std::abort();  // escapes such as \u0000 grow at most fourfold
  if (!m->http && (!m->method.empty() || !m->ctype.empty())) std::abort();
  return 0;
}
