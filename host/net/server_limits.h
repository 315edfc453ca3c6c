#pragma once

#include <cstddef>
#include <string>

namespace host::net {

// How much of the process one server's clients may take, so that a burst of connections costs bounded threads
// and memory instead of one thread each. Zero is no bound.
struct ServerLimits {
  // Open connections, WebSockets included. Over it a new connection gets a short 503 (refusal) and is closed
  // at once, so the listen queue never overflows.
  size_t connections = 0;
  // The reused threads that run plain requests; a request beyond them waits for one in line (one request a
  // connection, so the line is bounded by the connections). A kept-alive connection waiting for its next
  // request holds none, and a WebSocket's handler has a thread of its own for the connection's life.
  size_t requestThreads = 0;
  // The whole answer (status line, headers and body) written to a connection over the limit; empty: a plain
  // 503 Service Unavailable.
  std::string refusal;
};

}  // namespace host::net
