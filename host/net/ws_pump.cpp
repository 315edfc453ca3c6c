#include "net/websocket.h"
#include "net/ws_forward.h"

namespace host::net {

Error pumpMessages(WebSocket& from, WebSocket& to, std::optional<std::chrono::milliseconds> limit) {
  // Both on Asio: each message passes from one I/O thread's read to the other's write chain, no thread waits.
  auto* fromEnd = dynamic_cast<detail::Forwardable*>(&from);
  auto* toEnd = dynamic_cast<detail::Forwardable*>(&to);
  if (fromEnd && toEnd) return detail::forwardMessages(fromEnd->messagePort(), toEnd->messagePort(), limit);
  while (true) {
    auto m = from.readShared();
    if (!m.ok()) return m.err;
    // The buffer the message was read into is the one the other side sends from.
    if (Error err = to.send(std::move(m.value), limit)) return err;
  }
}

}  // namespace host::net
