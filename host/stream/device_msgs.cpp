#include "stream/device_msgs.h"

#include "base/byte_order.h"
#include "base/json.h"
#include "stream/session.h"

namespace host {

void session::readDeviceMsgs() {
  // Keeps the session alive while the loop reads from it.
  auto self = shared_from_this();
  BufferedReader in([this](char* buf, size_t n) { return control->read(buf, n); }, 4096);
  readDeviceMessages(in, [this](const std::string& text) {
    broadcastText(jsonWrite(Json{{"t", "clip"}, {"text", text}}));
  });
}

}  // namespace host
