#pragma once

#include <string_view>

#include "net/http.h"

namespace host {

// The phone's web client on the host: "/app/" is its index.html, "/app/<path>" each carried file (the router
// matches exact paths, so each gets a route of its own), and "/app" moves to "/app/".
void addAppRoutes(net::Router& router);

// One of those paths: the client's own files, which hold no data of the PC's.
bool appClientPath(std::string_view path);

}  // namespace host
