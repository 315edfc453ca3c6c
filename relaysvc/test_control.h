#pragma once

#include <memory>
#include <thread>

#include "base/error.h"
#include "clock.h"
#include "net/http.h"

namespace relay {

// The loopback endpoint through which tests move the relay's clock: POST /clock?advance=MS.
class TestControl {
 public:
  explicit TestControl(Clock& clock);
  ~TestControl();
  host::Error start(int port);

 private:
  Clock& clock_;
  host::net::HttpServer server_;
  std::thread thread_;
};

}  // namespace relay
