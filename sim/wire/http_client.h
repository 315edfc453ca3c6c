#pragma once

#include <map>
#include <string>

namespace devicesim {

// One request to 127.0.0.1:port. status is 0 and error set when the exchange failed.
struct HttpResult {
  int status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
  std::string error;
};
HttpResult httpRequest(int port, const std::string& method, const std::string& target, const std::string& body = {});

}  // namespace devicesim
