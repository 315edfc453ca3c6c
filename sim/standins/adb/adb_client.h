#pragma once

#include <memory>
#include <string>
#include <vector>

#include "standins/adb/server_connection.h"

namespace devicesim::standin {

// The client side of one adb run: which server (-P) and device (-s) it addresses.
class AdbClient {
 public:
  AdbClient(int port, std::string serial) : port_(port), serial_(std::move(serial)) {}

  int port() const { return port_; }
  const std::string& serial() const { return serial_; }

  // "host-serial:S:" with a serial, "host:" without.
  std::string hostPrefix() const;
  // A connection on which the server accepted service; null with *error set otherwise. The first call
  // checks the server's version, as the real client does before its first request.
  std::unique_ptr<ServerConnection> connect(const std::string& service, std::string* error);
  // A host service that answers one string.
  bool query(const std::string& service, std::string* result, std::string* error);
  // A connection switched to the device's transport, on which the device accepted service.
  std::unique_ptr<ServerConnection> deviceService(const std::string& service, std::string* error);
  // The device's feature list (e.g. "shell_v2"); empty when it offers none.
  std::vector<std::string> features(std::string* error);

 private:
  bool checkVersion(std::string* error);

  int port_;
  std::string serial_;
  bool versionChecked_ = false;
};

}  // namespace devicesim::standin
