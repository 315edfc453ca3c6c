#pragma once

#include <string>
#include <vector>

#include "net/http.h"

namespace host {

// One extra HTTP route that a subsystem registers at process start.
struct route {
  std::string path;
  net::Handler h;
};

// The routes registered at process start, in registration order; nothing changes them afterwards.
std::vector<route>& routes();
void addRoute(std::string path, net::Handler h);

// The whole route table: "/api/list", then routes(), then the fixed routes, then the web client's.
net::Router buildRouteTable();

// "/api/login": the fixed local login reply.
void handleLogin(net::Response& w, net::Request& r);

}  // namespace host
