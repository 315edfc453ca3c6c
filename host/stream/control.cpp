#include <chrono>

#include "stream/control_msgs.h"
#include "stream/session.h"

namespace host {

void session::ctrl(std::string_view bytes) {
  std::lock_guard lock(ctrlMu);
  // A failed or late write is dropped; a broken connection also ends the video, which closes the session.
  control->writeAll(bytes, std::chrono::seconds(2));
}

void session::touch(int action, std::int64_t pointer, double x, double y) {
  int width, height;
  {
    std::lock_guard lock(mu);
    width = w;
    height = h;
  }
  ctrl(touchMsg(action, pointer, x, y, width, height));
}

void session::key(int code) {
  ctrl(keycodeMsg(0, std::uint32_t(code)));
  ctrl(keycodeMsg(1, std::uint32_t(code)));
}

void session::text(std::string_view s) { ctrl(textMsg(s)); }

void session::setClipboard(std::string_view s, bool paste) {
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  ctrl(setClipboardMsg(std::uint64_t(nanos), s, paste));
}

}  // namespace host
