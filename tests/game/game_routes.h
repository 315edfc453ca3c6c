#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/routes.h"
#include "game/addon_update.h"
#include "game/wow_state.h"
#include "net/http_client.h"
#include "net/server_fixture.h"

namespace host::test {

// Routes served on a loopback port as a phone reaches them; every reply must come and be JSON.
class RouteServer {
 public:
  explicit RouteServer(net::Router router) : router_(std::move(router)) {}

  net::HttpReply call(const std::string& method, const std::string& target) {
    net::HttpCall c;
    c.method = method;
    c.url = server_.url(target);
    auto got = net::httpDo(c);
    EXPECT_FALSE(got.err) << got.err.text();
    EXPECT_EQ(got.value.header("Content-Type").value_or(""), "application/json");
    return got.value;
  }

 private:
  net::Router router_;
  net::TestServer server_{[this](net::Response& w, net::Request& r) { router_.serve(w, r); }};
};

// "/api/wowstate" in the host's whole route table, registered as at start-up.
inline net::Router wowStateRouteTable() {
  std::vector<route> saved = routes();
  routes().clear();
  game::registerWowStateRoute();
  net::Router table = buildRouteTable();
  routes() = saved;
  return table;
}

// "/api/wowstate" reply body, checked for what every state reply carries.
inline std::string wowStateBody(RouteServer& server, const std::string& target) {
  net::HttpReply reply = server.call("GET", target);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Cache-Control").value_or(""), "no-store");
  return reply.body;
}

// The add-on's three routes.
inline net::Router fnpRouter() {
  net::Router router;
  router.add("/api/fnp", handleFnp);
  router.add("/api/fnp/install", handleFnpInstall);
  router.add("/api/fnp/ack", handleFnpAck);
  return router;
}

}  // namespace host::test
