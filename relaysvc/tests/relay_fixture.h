#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "base/json.h"
#include "net/http_client.h"
#include "net/server_fixture.h"
#include "net/websocket.h"
#include "service.h"
#include "test_folder.h"

namespace relay::test {

// A relay service in this process on a free loopback port, with its own database and clock.
struct RelayFixture {
  // Members are destroyed in reverse order, so the store is closed before the folder that holds
  // its file goes.
  host::test::TempFolder folder;
  std::unique_ptr<Store> store;
  Clock clock;
  std::unique_ptr<Service> service;
  std::unique_ptr<host::net::TestServer> server;

  explicit RelayFixture(Settings settings = {}) {
    auto opened = Store::open(folder.path() + "/relay.db");
    // An ASSERT can't be used in a constructor, so a failed open throws.
    if (!opened.ok()) throw std::runtime_error(opened.err.text());
    store = std::move(opened.value);
    service = std::make_unique<Service>(*store, clock, settings);
    // The handler captures this, so the fixture has to stay where it was built.
    server = std::make_unique<host::net::TestServer>(
        [this](host::net::Response& w, host::net::Request& r) { service->serve(w, r); });
  }
  // The server goes first because its handler calls into service.
  ~RelayFixture() { server.reset(); }

  host::net::HttpReply post(const std::string& target, const std::string& body,
                            const std::map<std::string, std::string>& headers = {}) {
    host::net::HttpCall call;
    call.method = "POST";
    call.url = server->url(target);
    for (const auto& [k, v] : headers) call.headers[k] = v;
    call.headers["Content-Type"] = "application/json";
    call.body = body;
    call.timeout = std::chrono::seconds(10);
    return host::net::httpDo(call).value;
  }
  host::net::HttpReply get(const std::string& target) {
    host::net::HttpCall call;
    call.url = server->url(target);
    call.timeout = std::chrono::seconds(10);
    return host::net::httpDo(call).value;
  }

  // Skips the HTTP route and so its hourly limit on registrations.
  Store::NewHost registerHost(const std::string& name = "pc") {
    auto made = store->addHost(name);
    EXPECT_TRUE(made.ok());
    return made.value;
  }
  std::string ctlTarget(const Store::NewHost& h, const std::string& slashes = "/") {
    return slashes + "host/ctl?hostId=" + h.hostId + "&secret=" + h.secret;
  }
  // The host's control socket, its first "tokens" read.
  host::net::WebSocketPtr connectHost(const Store::NewHost& h, host::Json* firstTokens = nullptr) {
    auto ws = host::net::dialWebSocket(server->wsUrl(ctlTarget(h)));
    EXPECT_TRUE(ws.ok()) << ws.err.text();
    // EXPECT lets the function go on after a failure, so the null socket must be kept from the
    // read below.
    if (!ws.ok()) return nullptr;
    // Read here so that a caller's first read gives what comes after the greeting.
    host::Json tokens = readJson(*ws.value);
    EXPECT_EQ(tokens.value("t", ""), "tokens");
    if (firstTokens) *firstTokens = tokens;
    return std::move(ws.value);
  }

  // Gives null both when the socket has closed and when the message isn't JSON.
  static host::Json readJson(host::net::WebSocket& ws) {
    auto m = ws.read();
    if (!m.ok()) return host::Json();
    auto doc = host::jsonRead(m.value.data);
    return doc.ok() ? doc.value : host::Json();
  }
};

}  // namespace relay::test
