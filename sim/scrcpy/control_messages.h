#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace devicesim {

// One control message as it arrived: its exact bytes and its decoded fields.
struct ControlMessage {
  int type = -1;
  std::string raw;
  nlohmann::json fields;  // "type", "name", "hex" and the message's own fields
  bool understood = true;  // false for an unknown type: the reader cannot find the next message
};

// Reads control messages from the control connection one at a time.
class ControlMessageReader {
 public:
  explicit ControlMessageReader(int fd) : fd_(fd) {}
  // nullopt when the connection ends or a message is cut short.
  std::optional<ControlMessage> next();

 private:
  bool take(size_t n, std::string* into);
  int fd_;
};

// Device messages the server writes back on the control connection.
std::string clipboardDeviceMessage(const std::string& text);
std::string clipboardAckDeviceMessage(uint64_t sequence);

}  // namespace devicesim
