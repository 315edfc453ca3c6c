#pragma once

// The rows of Linux's /proc/net/tcp and /proc/net/tcp6, which name the owner of every TCP socket.

#include <optional>
#include <string_view>

#include "platform/tcp_endpoint.h"

namespace host::platform::posix {

struct procTcpRow {
  tcpEndpoint local, remote;
  unsigned long uid = 0;
};

// One line of the table ("  0: 0100007F:1F90 0100007F:C350 01 ... 1000 0 12345 ..."), or nothing for the
// heading and anything malformed.
std::optional<procTcpRow> parseProcTcpLine(std::string_view line);

}  // namespace host::platform::posix
