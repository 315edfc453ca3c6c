#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/http_client.h"
#include "net/tcp_listen.h"
#include "platform/process.h"
#include "platform/system.h"

namespace host::test {

// build/relay as one node of several on one database, on a port picked before it starts (its node URL names
// the port); restartable on the same port.
class RelayNodeProgram {
 public:
  RelayNodeProgram(std::string folder, std::string db, std::string nodeId, std::string secretFile)
      : folder_(std::move(folder)), db_(std::move(db)), nodeId_(std::move(nodeId)), secretFile_(std::move(secretFile)),
        port_(net::pickFreePort().value) {}
  ~RelayNodeProgram() { stop(); }

  bool start() {
    const std::string ready = folder_ + "/" + nodeId_ + ".ready";
    platform::removeFile(ready);
    platform::ProcessSpec cmd;
    cmd.program = program();
    cmd.args = {"--listen", "127.0.0.1:" + std::to_string(port_), "--db", db_, "--ready-file", ready,
                "--trust-proxy", "--node-id", nodeId_, "--node-url", url(""), "--node-secret-file", secretFile_};
    cmd.output = platform::OutputMode::Discard;
    auto started = platform::startProcess(cmd);
    if (!started.ok()) return false;
    process_ = std::move(started.value);
    for (int i = 0; i < 1000; ++i) {
      auto text = platform::readFile(ready);
      if (text.ok() && !text.value.empty() && text.value.back() == '\n') return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void stop() {
    if (!process_) return;
    process_->kill();
    process_->wait();
    process_.reset();
  }
  bool running() const { return process_ != nullptr; }
  int pid() const { return process_ ? process_->pid() : 0; }
  int port() const { return port_; }
  const std::string& nodeId() const { return nodeId_; }
  std::string url(const std::string& target) const { return "http://127.0.0.1:" + std::to_string(port_) + target; }
  std::string wsUrl(const std::string& target) const { return "ws://127.0.0.1:" + std::to_string(port_) + target; }

 private:
  // Tests and benches are one folder below build, the program is in build.
  static std::string program() {
    auto exe = platform::executablePath().value;
    return exe.substr(0, exe.rfind('/')) + "/../relay";
  }

  std::string folder_, db_, nodeId_, secretFile_;
  int port_;
  std::unique_ptr<platform::Process> process_;
};

// The HAProxy configuration for relay nodes behind one address (relaysvc/README.md, "Several machines"):
// WebSockets pass as tunnels, a node failing its health check twice half a second apart takes no new
// connections, a connection refused is tried again on another node, and the node calls stay inside.
inline std::string haproxyConfig(int port, const std::vector<std::pair<std::string, int>>& nodes) {
  std::string cfg =
      "global\n"
      "    maxconn 4000\n"
      "defaults\n"
      "    mode http\n"
      "    timeout connect 2s\n"
      "    timeout http-request 30s\n"
      "    timeout client 130s\n"
      "    timeout server 130s\n"
      "    timeout tunnel 1h\n"
      "    retries 3\n"
      "    option redispatch\n"
      "frontend relay\n"
      "    bind 127.0.0.1:" + std::to_string(port) + "\n"
      "    http-request deny if { path_reg ^/+node/ }\n"
      "    http-request set-header X-Forwarded-For %[src]\n"
      "    default_backend nodes\n"
      "backend nodes\n"
      "    balance roundrobin\n"
      "    option httpchk GET /healthz\n"
      "    http-check expect status 200\n"
      "    default-server check inter 500ms fall 2 rise 2\n";
  for (const auto& [name, nodePort] : nodes)
    cfg += "    server " + name + " 127.0.0.1:" + std::to_string(nodePort) + "\n";
  return cfg;
}

// Debian's haproxy in the foreground, as a child that ends with the object.
class HaproxyProgram {
 public:
  HaproxyProgram(std::string folder, const std::vector<std::pair<std::string, int>>& nodes)
      : folder_(std::move(folder)), port_(net::pickFreePort().value), nodes_(nodes) {}
  ~HaproxyProgram() { stop(); }

  // Starts it and waits until it answers "/healthz" from a node.
  bool start() {
    const std::string cfg = folder_ + "/haproxy.cfg";
    if (platform::writeFile(cfg, haproxyConfig(port_, nodes_))) return false;
    platform::ProcessSpec cmd;
    cmd.program = "/usr/sbin/haproxy";
    cmd.args = {"-f", cfg, "-db"};
    cmd.output = platform::OutputMode::Discard;
    auto started = platform::startProcess(cmd);
    if (!started.ok()) return false;
    process_ = std::move(started.value);
    for (int i = 0; i < 500; ++i) {
      net::HttpCall c;
      c.url = url("/healthz");
      c.timeout = std::chrono::seconds(2);
      auto r = net::httpDo(c);
      if (r.ok() && r.value.status == 200) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void stop() {
    if (!process_) return;
    process_->kill();
    process_->wait();
    process_.reset();
  }
  int port() const { return port_; }
  std::string url(const std::string& target) const { return "http://127.0.0.1:" + std::to_string(port_) + target; }
  std::string wsUrl(const std::string& target) const { return "ws://127.0.0.1:" + std::to_string(port_) + target; }

 private:
  std::string folder_;
  int port_;
  std::vector<std::pair<std::string, int>> nodes_;
  std::unique_ptr<platform::Process> process_;
};

}  // namespace host::test
