// The screen server's messages from the device; kept apart from the session that forwards them.
#include "base/byte_order.h"
#include "stream/device_msgs.h"

namespace host {

void readDeviceMessages(BufferedReader& in, const std::function<void(const std::string&)>& onClipboard) {
  std::string data;
  while (true) {
    unsigned char type;
    if (in.readFull(reinterpret_cast<char*>(&type), 1)) return;
    unsigned char head[8];
    switch (type) {
      case 0: {  // clipboard
        if (in.readFull(reinterpret_cast<char*>(head), 4)) return;
        std::uint32_t len = readBE32(head);
        if (len > maxDeviceClipboard) return;
        data.resize(len);
        if (in.readFull(data.data(), len)) return;
        onClipboard(data);
        break;
      }
      case 1:  // clipboard acknowledgement: the sequence
        if (in.readFull(reinterpret_cast<char*>(head), 8)) return;
        break;
      case 2: {  // UHID output: id, size, data
        if (in.readFull(reinterpret_cast<char*>(head), 4)) return;
        data.resize(readBE16(head + 2));
        if (in.readFull(data.data(), data.size())) return;
        break;
      }
      default:
        return;
    }
  }
}

}  // namespace host
