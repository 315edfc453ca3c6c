/*
 * Serves the streaming handler on a loopback port against the simulator and gives the tests
 * helpers for both ends: what a viewer receives and what the simulated device recorded. SetUp
 * changes process-wide state, namely the stream times, the data folder and the device registry.
 * TearDown first takes the sessions out of the registry and closes them, then stops the server,
 * and only then puts times and folder back.
 */
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "base/json.h"
#include "net/http.h"
#include "net/server_fixture.h"
#include "platform/system.h"
#include "sim_fixture.h"
#include "stream/emurecover.h"
#include "stream/session.h"
#include "stream/timing.h"
#include "stream/ws_handler.h"
#include "test_folder.h"
#include "ws_viewer.h"

namespace host::test {

using namespace std::chrono_literals;

// The simulator, the host's "/ws" on a loopback server, the emulator instance 0 (index 0) and the USB phone
// (index 100) in the registry, shortened waits and a data folder of the test's own.
class StreamSimTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // A fatal failure in the base class returns from that function alone, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    savedTiming_ = streamTimes();
    streamTimes().idleEnd = 400ms;
    streamTimes().connectPause = 20ms;
    for (auto& p : streamTimes().retryPause) p = 50ms;
    savedData_ = platform::getEnv("XDG_DATA_HOME").value_or("");
    platform::setEnv("XDG_DATA_HOME", data_.path());
    // Called after the folder changes, so that switches remembered from an earlier test don't
    // carry over.
    swEncForget();
    putDev({.Index = 0, .Name = "雷電模擬器", .Serial = "127.0.0.1:5555", .LDRunning = true, .LDSeen = true});
    putDev({.Index = 100, .Name = "Pixel_7", .Serial = "SIMPHONE01", .Phone = true});
    net::Router router;
    router.add("/ws", handleWS);
    // The router is captured by value because the server outlives this function.
    server_ = std::make_unique<net::TestServer>([router](net::Response& w, net::Request& r) { router.serve(w, r); });
  }
  void TearDown() override {
    // Every viewer and session ends before the simulator does.
    for (const auto& snap : allDevs()) {
      std::shared_ptr<session> s;
      {
        // The pointer is taken out under the device's mutex, but close() runs after it is
        // released, so closing never happens with that lock held.
        std::lock_guard lock(snap.dev->mu);
        s = snap.dev->sess;
        snap.dev->sess.reset();
      }
      if (s) s->close();
    }
    server_.reset();
    streamTimes() = savedTiming_;
    platform::setEnv("XDG_DATA_HOME", savedData_);
    swEncForget();
    SimTest::TearDown();
  }

  // Pass false for acknowledge when a test sends its own "a" messages. The result is null when the
  // server refuses the connection.
  std::unique_ptr<ViewerClient> viewer(const std::string& query, bool acknowledge = true) {
    return ViewerClient::open(server_->wsUrl("/ws?" + query), acknowledge);
  }
  Json device(const std::string& serial) const { return simDevice(*sim, serial); }
  Json controlLog(const std::string& serial) const { return simControlLog(*sim, serial); }
  Json controlLogAtLeast(const std::string& serial, size_t n) const { return simControlLogAtLeast(*sim, serial, n); }
  // True when the text arrives within limit (other messages before it are skipped).
  static bool receivesText(ViewerClient& v, const std::string& text, std::chrono::milliseconds limit = 3s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      // Each read gets just the time left until the deadline, so a stream of other messages can't
      // extend the limit.
      auto t = v.nextText(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
      if (!t) return false;
      if (*t == text) return true;
    }
    return false;
  }
  // Missing or malformed text becomes a null Json, which then fails the caller's comparison of a
  // field.
  static Json parse(const std::optional<std::string>& text) {
    if (!text) return Json();
    auto doc = jsonRead(*text);
    return doc.ok() ? doc.value : Json();
  }

  std::unique_ptr<net::TestServer> server_;
  TempFolder data_;
  streamTiming savedTiming_;
  std::string savedData_;
};

}  // namespace host::test
