// A desktop viewer's text messages: any bytes a phone (or whoever holds a token) sends on "/wsdesk". The
// decoder must give a whole message or nothing, with values the input operations can take as they are.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "desktop/desk_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  auto m = host::desktop::decodeDeskMessage(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!m) return 0;
  // Every text came out of the message: escapes such as \u0000 grow at most fourfold.
  size_t total = m->t.size() + m->sdp.size() + m->b.size() + m->k.size() + m->text.size();
  for (const auto& k : m->keys) total += k.size();
  if (total > size * 4 + 64) std::abort();
  if (m->keys.size() > size) std::abort();
  host::desktop::viewOnlyAllows(m->t);
  return 0;
}
