#include <chrono>

#include "base/log.h"
#include "base/task.h"
#include "stream/control_msgs.h"
#include "stream/session.h"

namespace host {

void session::ctrl(std::string_view bytes) {
  Error failed;
  {
    std::lock_guard lock(ctrlMu);
    failed = control->writeAll(bytes, std::chrono::seconds(2));
  }
  if (!failed) return;
  // A write past its limit leaves the control connection unusable: without it the picture would go on with
  // dead input, so the session ends and its viewers reconnect to a fresh one.
  if (closed.isSet()) return;
  logf("裝置 {} 控制通道寫入失敗，結束工作階段：{}", index(), failed.text());
  startTask("dev" + std::to_string(index()) + "-close", [self = shared_from_this()] { self->close(); });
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
