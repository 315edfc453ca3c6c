// The PostgreSQL server the tests of one test program share.
#include <gtest/gtest.h>

#include <mutex>

#include "posix/postgres_server.h"

namespace host::test {

namespace {

struct Shared {
  std::mutex mu;
  std::unique_ptr<PostgresServer> server;
  std::string failure;
};
Shared& sharedState() {
  static Shared* s = new Shared();  // never destroyed: the environment below stops the server
  return *s;
}

// Stops the shared server once the tests are done, before the program's own teardown (in which the process
// machinery a stop needs may be gone already).
class StopSharedServer : public ::testing::Environment {
 public:
  void TearDown() override {
    std::lock_guard lock(sharedState().mu);
    sharedState().server.reset();
  }
};
[[maybe_unused]] ::testing::Environment* const kStopSharedServer =
    ::testing::AddGlobalTestEnvironment(new StopSharedServer());

}  // namespace

PostgresServer* PostgresServer::shared(std::string* error) {
  auto& s = sharedState();
  std::lock_guard lock(s.mu);
  if (!s.server && s.failure.empty()) s.server = start(&s.failure);
  if (!s.server) *error = s.failure;
  return s.server.get();
}

}  // namespace host::test
