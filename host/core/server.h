#pragma once

#include <string>

#include "base/error.h"
#include "net/http.h"

namespace host {

// The access guard in front of every route: it decides whether a request may reach its handler.
net::Handler authMiddleware(net::Handler next);

// Listens on addr and serves handler, retrying while the address is still held (up to attempts tries,
// pauseMs apart). Gives nothing when serving ended normally, else the last error.
Error listenWithRetry(const std::string& addr, const net::Handler& handler, int attempts = 30, int pauseMs = 500);

// Starts the host's own services and serves HTTP on -listen; ends the process on a fatal listen error.
void startServer();

}  // namespace host
