/*
 * Runs the relay binary as a child process and builds the URLs that reach it. start() launches it
 * and learns its port from a ready file; the URL builders and later starts reuse that port. stop()
 * leaves folder_ alone, so a new start() finds the same database.
 */
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/system.h"
#include "support/posix/test_ca.h"

namespace host::test {

// build/relay on a loopback port with a database in folder; restartable on the same port and database.
class RelayProgram {
 public:
  RelayProgram(std::string folder, bool tls) : folder_(std::move(folder)), tls_(tls) {}
  ~RelayProgram() { stop(); }

  bool start() {
    const std::string ready = folder_ + "/ready";
    // A file left by an earlier start would be read at once and taken for the new process's
    // answer.
    platform::removeFile(ready);
    platform::ProcessSpec cmd;
    cmd.program = program();
    cmd.args = {"--listen", "127.0.0.1:" + std::to_string(port_), "--db", folder_ + "/relay.db", "--ready-file", ready};
    if (tls_) {
      const auto& certs = test::testCertificates();
      cmd.args.insert(cmd.args.end(), {"--tls-cert", certs.localhost.cert, "--tls-key", certs.localhost.key});
    }
    cmd.output = platform::OutputMode::Discard;
    auto started = platform::startProcess(cmd);
    if (!started.ok()) return false;
    process_ = std::move(started.value);
    // Up to 1000 polls 10 ms apart, about ten seconds. On a timeout process_ stays set, so stop()
    // still ends the child.
    for (int i = 0; i < 1000; ++i) {
      auto text = platform::readFile(ready);
      // The newline marks a finished write: without it, "4312" could be the first part of "43127".
      if (text.ok() && !text.value.empty() && text.value.back() == '\n') {
        port_ = std::stoi(text.value);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // build/relay account add NAME, the password on its standard input; the service may be running.
  bool addAccount(const std::string& name, const std::string& password) {
    platform::ProcessSpec cmd;
    cmd.program = program();
    cmd.args = {"account", "add", name, "--db", folder_ + "/relay.db"};
    cmd.stdinPipe = true;
    cmd.output = platform::OutputMode::Discard;
    auto started = platform::startProcess(cmd);
    if (!started.ok()) return false;
    auto& child = started.value;
    bool written = !child->stdinPipe()->write(password + "\n");
    // Closing the pipe gives the child its end of input before wait() blocks on it.
    child->stdinPipe()->close();
    auto status = child->wait();
    return written && status.ok() && status.value == 0;
  }

  void stop() {
    if (!process_) return;
    process_->kill();
    process_->wait();
    process_.reset();
  }

  int pid() const { return process_ ? process_->pid() : 0; }

  std::string url(const std::string& target) const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + target;
  }
  std::string wsUrl(const std::string& target) const {
    return (tls_ ? "wss://127.0.0.1:" : "ws://127.0.0.1:") + std::to_string(port_) + target;
  }

 private:
  // Tests and benches are one folder below build, the program is in build.
  static std::string program() {
    auto exe = platform::executablePath().value;
    return exe.substr(0, exe.rfind('/')) + "/../relay";
  }

  std::string folder_;
  bool tls_;
  int port_ = 0;
  std::unique_ptr<platform::Process> process_;
};

}  // namespace host::test
