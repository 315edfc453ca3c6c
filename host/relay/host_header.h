#pragma once

#include <string>

namespace host {

// The Host header names this host: 127.0.0.1, localhost, [::1] or listenHost, with any port or none.
bool localHostHeader(const std::string& hostHeader, const std::string& listenHost);

}  // namespace host
