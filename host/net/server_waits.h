#pragma once

#include <chrono>

namespace host::net {

// How long a server waits on a client that owes it bytes. The relay service faces the internet and the host's
// server is reached through tunnels, so a silent or trickling client must not hold a thread and a socket for
// ever. Once a request header is in, only a body that stops coming is timed: WebSockets, slow uploads and long
// replies live as long as they need.
struct ServerWaits {
  // For the TLS handshake, then for each whole request header, from the connection's start or the first byte
  // of a later request. A phone on a poor link sends a header in well under a second; connections that say
  // nothing (scanners, half-open links) are gone after this.
  std::chrono::milliseconds header{30000};
  // Between the requests of a kept-alive connection. Longer than the 90 s for which the quick tunnel's client
  // keeps an idle connection to us, so that it closes first and never sends a request into one we are closing.
  std::chrono::milliseconds idle{120000};
  // For each piece of a request body once the handler reads it: an upload that stops coming ends as a failed
  // copy instead of holding its thread, its socket and its half-written file as long as the client likes.
  std::chrono::milliseconds body{30000};
};

// The waits every server applies to the connections it accepts from then on; tests shorten them.
ServerWaits& serverWaits();

}  // namespace host::net
