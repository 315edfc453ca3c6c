#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/http_client.h"
#include "platform/process.h"
#include "platform/system.h"

namespace relay::test {

// build/relay run by a test, beside the test binary's folder (build/relaysvc).
inline std::string relayProgramPath() {
  auto exe = host::platform::executablePath().value;
  return exe.substr(0, exe.rfind('/')) + "/../relay";
}

// build/relay run to its end: its exit status and what it wrote.
inline host::platform::RunOutput runRelayCommand(std::vector<std::string> args, const std::string& input = "") {
  host::platform::ProcessSpec cmd;
  cmd.program = relayProgramPath();
  cmd.args = std::move(args);
  cmd.output = host::platform::OutputMode::Combined;
  cmd.stdinPipe = true;
  auto p = host::platform::startProcess(cmd);
  if (!p.ok()) return {};
  p.value->stdinPipe()->write(input);
  p.value->stdinPipe()->close();
  host::platform::RunOutput out;
  char buf[4096];
  for (auto n = p.value->stdoutPipe()->read(buf, sizeof buf); n.ok() && n.value > 0;
       n = p.value->stdoutPipe()->read(buf, sizeof buf))
    out.out.append(buf, n.value);
  out.exitStatus = p.value->wait().value;
  return out;
}

// The relay service as its own process on a free port, its log collected.
class RelayService {
 public:
  RelayService(const std::string& folder, std::vector<std::string> args) : ready_(folder + "/ready") {
    host::platform::ProcessSpec cmd;
    cmd.program = relayProgramPath();
    cmd.args = {"--listen", "127.0.0.1:0", "--ready-file", ready_};
    cmd.args.insert(cmd.args.end(), args.begin(), args.end());
    cmd.output = host::platform::OutputMode::Combined;
    auto started = host::platform::startProcess(cmd);
    if (!started.ok()) return;
    process_ = std::move(started.value);
    reader_ = std::thread([this] {
      char buf[4096];
      for (auto n = process_->stdoutPipe()->read(buf, sizeof buf); n.ok() && n.value > 0;
           n = process_->stdoutPipe()->read(buf, sizeof buf)) {
        std::lock_guard lock(mu_);
        log_.append(buf, n.value);
      }
    });
    for (int i = 0; i < 1000 && port_ == 0; ++i) {
      auto text = host::platform::readFile(ready_);
      if (text.ok() && !text.value.empty() && text.value.back() == '\n') port_ = std::stoi(text.value);
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~RelayService() { stop(); }

  int port() const { return port_; }
  // Ends the service; gives its exit status (128 + SIGKILL when it was still running, as it should be).
  int stop() {
    if (!process_) return status_;
    process_->kill();
    status_ = process_->wait().value;
    if (reader_.joinable()) reader_.join();
    process_.reset();
    return status_;
  }
  std::string log() {
    std::lock_guard lock(mu_);
    return log_;
  }

  host::net::HttpReply call(const std::string& method, const std::string& target, const std::string& body = "",
                            const std::string& bearer = "") {
    host::net::HttpCall c;
    c.method = method;
    c.url = "http://127.0.0.1:" + std::to_string(port_) + target;
    c.body = body;
    if (!body.empty()) c.headers["Content-Type"] = "application/json";
    if (!bearer.empty()) c.headers["Authorization"] = "Bearer " + bearer;
    c.timeout = std::chrono::seconds(10);
    return host::net::httpDo(c).value;
  }

 private:
  std::string ready_;
  std::unique_ptr<host::platform::Process> process_;
  std::thread reader_;
  std::mutex mu_;
  std::string log_;
  int port_ = 0;
  int status_ = -1;
};

}  // namespace relay::test
