#pragma once

// The rows of Linux's /proc/net/tcp and /proc/net/tcp6, which name the owner of every TCP socket. Read on
// Linux, and by the Windows build when it runs under wine there.

#include <optional>
#include <string_view>

#include "platform/tcp_endpoint.h"

namespace host::platform {

struct procTcpRow {
  tcpEndpoint local, remote;
  unsigned long uid = 0;
};

// One line of the table ("  0: 0100007F:1F90 0100007F:C350 01 ... 1000 0 12345 ..."), or nothing for the
// heading and anything malformed.
std::optional<procTcpRow> parseProcTcpLine(std::string_view line);

// The owner of the socket whose own end is self and whose other end is other, from a whole table's text.
std::optional<unsigned long> tableSocketOwner(std::string_view table, const tcpEndpoint& self,
                                              const tcpEndpoint& other);

}  // namespace host::platform
