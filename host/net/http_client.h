#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace host::net {

struct HttpCall {
  std::string method = "GET";
  std::string url;  // http://host:port/path?query
  std::map<std::string, std::string> headers;
  std::string body;
  std::chrono::milliseconds timeout = std::chrono::seconds(30);
};

struct HttpReply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // A reply header (name without regard to case), or nothing.
  std::optional<std::string> header(std::string_view name) const;
};

// Makes one request and reads the whole reply; an error when no reply arrived within the timeout.
Result<HttpReply> httpDo(const HttpCall& call);

}  // namespace host::net
