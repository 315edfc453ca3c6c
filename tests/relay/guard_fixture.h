#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/server.h"
#include "net/server_fixture.h"
#include "net/websocket.h"
#include "relay/access_log.h"
#include "relay/manage_page.h"
#include "relay/phones.h"
#include "relay/relay_state.h"
#include "relay/relay_times.h"
#include "support/raw_http.h"
#include "support/test_folder.h"

namespace host::test {

// The relay's control socket as the host sees it: keeps what the host sends.
class RecordingSocket final : public net::WebSocket {
 public:
  std::vector<std::string> sent() {
    std::lock_guard lock(mu_);
    return sent_;
  }

  Result<Message> read() override { return fail<Message>(Error("closed")); }
  Result<SharedMessage> readShared() override { return fail<SharedMessage>(Error("closed")); }
  void setReadLimit(size_t) override {}
  void takeEarly(std::function<bool(const Message&)>) override {}
  Error sendText(std::string_view text, std::optional<std::chrono::milliseconds>) override {
    std::lock_guard lock(mu_);
    sent_.emplace_back(text);
    return {};
  }
  Error sendBinary(std::string_view data, std::optional<std::chrono::milliseconds> limit) override {
    return sendText(data, limit);
  }
  Error send(SharedMessage m, std::optional<std::chrono::milliseconds> limit) override {
    return sendText(*m.data, limit);
  }
  void attach(std::shared_ptr<Outbox>) override {}
  std::shared_ptr<Waker> waker() override { return nullptr; }
  void close(int, std::string_view) override {}
  void closeNow() override {}

 private:
  std::mutex mu_;
  std::vector<std::string> sent_;
};

// Serves authMiddleware around a route table with the real "/relay" and "/local/manage", an echo WebSocket
// at "/ws", and every other path answered 200 "ok <path>". Relay and phone state start empty, the page's
// waits short, access.log in a folder of its own.
class GuardFixture : public ::testing::Test {
 protected:
  GuardFixture() : saved_(options()), savedTimes_(relayTimes()) {
    options().relaycfg = folder_.path() + "/relay.json";
    relayTimes().pageSleep = std::chrono::milliseconds(10);
    relayTimes().codeSleep = std::chrono::milliseconds(10);
    relayTimes().revokeCheck = std::chrono::milliseconds(100);
    setTokens({});
    setPhones({});
    {
      std::lock_guard lock(phoneMu);
      accessList.clear();
    }
    relayDetach();
    clearPairCode();
    server_ = std::make_unique<net::TestServer>(authMiddleware(route));
  }
  ~GuardFixture() override {
    server_.reset();
    relayDetach();
    options() = saved_;
    relayTimes() = savedTimes_;
  }

  // The raw reply to a request for target with extra header lines ("Name: value\r\n" each).
  std::string get(const std::string& target, const std::string& headers = "", const std::string& method = "GET") {
    return rawHttp(server_->port(), method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                       std::to_string(server_->port()) + "\r\n" + headers +
                                       "Content-Length: 0\r\nConnection: close\r\n\r\n");
  }
  // The same without a Host header of ours: headers must bring one.
  std::string getWithHost(const std::string& target, const std::string& headers) {
    return rawHttp(server_->port(),
                   "GET " + target + " HTTP/1.1\r\n" + headers + "Connection: close\r\n\r\n");
  }

  static int status(const std::string& reply) {
    if (reply.size() < 12) return 0;
    return std::stoi(reply.substr(9, 3));
  }
  static std::string body(const std::string& reply) {
    size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
  }
  static std::string header(const std::string& reply, const std::string& name) {
    size_t at = reply.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    at += name.size() + 4;
    return reply.substr(at, reply.find("\r\n", at) - at);
  }

  std::shared_ptr<RecordingSocket> attachRelay() {
    auto ws = std::make_shared<RecordingSocket>();
    relayAttach(ws);
    return ws;
  }

  std::vector<accessRec> records() {
    std::lock_guard lock(phoneMu);
    return accessList;
  }

  TempFolder folder_;
  Options saved_;
  relayTiming savedTimes_;
  std::unique_ptr<net::TestServer> server_;

 private:
  static void route(net::Response& w, net::Request& r) {
    if (r.path() == "/relay") return handleRelayStatus(w, r);
    if (r.path() == "/local/manage") return handleManage(w, r);
    if (r.path() == "/ws" && net::isWebSocketUpgrade(r)) {
      auto ws = net::acceptWebSocket(w, r, {});
      if (!ws.ok()) return;
      while (true) {
        auto m = ws.value->read();
        if (!m.ok() || ws.value->sendText(m.value.data)) return;
      }
    }
    net::reply(w, 200, "text/plain", "ok " + r.path());
  }
};

// The phone records the relay would send, with exp relative to now.
inline phoneInfo phone(const std::string& k, const std::string& name, const std::string& role, std::int64_t exp = 0) {
  return phoneInfo{k, name, 1700000000000, role, exp};
}

}  // namespace host::test
