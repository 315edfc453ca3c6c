#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "wire/tcp_stream.h"

namespace devicesim::standin {

// One connection to the ADB server: length-prefixed requests and their OKAY or FAIL status.
class ServerConnection {
 public:
  // Null with *error set when the server cannot be reached.
  static std::unique_ptr<ServerConnection> open(int port, std::string* error);

  // Sends a request and reads its status; false with *error set to the server's FAIL text or the fault.
  bool request(std::string_view service, std::string* error);
  bool readStatus(std::string* error);
  // A length-prefixed reply string.
  bool readString(std::string* out);
  TcpStream& stream() { return *stream_; }

 private:
  explicit ServerConnection(std::unique_ptr<TcpStream> stream) : stream_(std::move(stream)) {}
  std::unique_ptr<TcpStream> stream_;
};

}  // namespace devicesim::standin
