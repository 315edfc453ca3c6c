#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/process.h"

namespace host::test {

// A PostgreSQL server of the tests' own: initdb into a fresh folder, postgres on a free loopback port with its
// socket in that folder. Connections over TCP need the password of the role "corvane" (SCRAM), so that tests
// prove authentication; the socket trusts, for the fixture's own work. Run as "nobody" when the tests run as
// root, since postgres refuses root.
class PostgresServer {
 public:
  // A server of its own (one a test may stop and start again); nullptr with *error when it cannot start.
  static std::unique_ptr<PostgresServer> start(std::string* error);
  // The server tests share: started on first use, stopped when the tests are done (a gtest environment).
  static PostgresServer* shared(std::string* error);
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // A fresh empty database ("t_<n>"), its address with user and password; "" with *error when it fails.
  std::string freshDatabase(std::string* error);
  // The address of database name with the given password (the right one unless told otherwise).
  std::string url(const std::string& name) const { return urlWithPassword(name, password_); }
  std::string urlWithPassword(const std::string& name, const std::string& password) const;
  const std::string& password() const { return password_; }
  int port() const { return port_; }

  // A fast shutdown, as "pg_ctl stop -m fast": sessions are ended, the server is gone when it returns.
  bool stop();
  // Up again on the same port and files.
  bool resume(std::string* error);

 private:
  PostgresServer() = default;
  bool launch(std::string* error);
  platform::ProcessSpec asServerUser(std::string program, std::vector<std::string> args) const;
  std::string bin(const char* name) const;

  std::string folder_, data_, password_;
  int port_ = 0;
  std::atomic<int> databases_{0};
  std::unique_ptr<platform::Process> postgres_;
};

}  // namespace host::test
