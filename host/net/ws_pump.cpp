#include "net/websocket.h"

namespace host::net {

Error pumpMessages(WebSocket& from, WebSocket& to, std::optional<std::chrono::milliseconds> limit) {
  while (true) {
    auto m = from.readShared();
    if (!m.ok()) return m.err;
    // The buffer the message was read into is the one the other side sends from.
    if (Error err = to.send(std::move(m.value), limit)) return err;
  }
}

}  // namespace host::net
