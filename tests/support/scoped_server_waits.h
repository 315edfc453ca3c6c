#pragma once

#include "net/server_waits.h"

namespace host::test {

// Other waits for the servers a test starts; the former ones come back at its end.
class ScopedServerWaits {
 public:
  explicit ScopedServerWaits(const net::ServerWaits& waits) : saved_(net::serverWaits()) { net::serverWaits() = waits; }
  ~ScopedServerWaits() { net::serverWaits() = saved_; }
  ScopedServerWaits(const ScopedServerWaits&) = delete;
  ScopedServerWaits& operator=(const ScopedServerWaits&) = delete;

 private:
  net::ServerWaits saved_;
};

}  // namespace host::test
