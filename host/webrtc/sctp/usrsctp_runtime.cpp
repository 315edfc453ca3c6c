#include "webrtc/sctp/usrsctp_runtime.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "base/task.h"
#include "webrtc/sctp/usrsctp_api.h"

namespace host::webrtc {
namespace {

using namespace std::chrono_literals;
using clock = std::chrono::steady_clock;

// usrsctp's timers are counted in ticks of this length; finer steps buy nothing.
constexpr auto kTimerStep = 10ms;
// After the last association, timers run this long more so usrsctp frees what it keeps after a close.
constexpr auto kIdleAfter = 30s;

int connOutput(void* addr, void* buffer, std::size_t length, std::uint8_t, std::uint8_t);

// Never destroyed: usrsctp and the timer thread may still call in while the process exits.
struct runtime {
  std::mutex mu;
  std::condition_variable wake;
  std::map<std::uintptr_t, std::shared_ptr<usrsctpEndpoint>> endpoints;
  std::uintptr_t nextId = 1;
  clock::time_point lastBusy = clock::now();
  Error startErr;

  runtime() {
    usrsctp_init_nothreads(0, connOutput, nullptr);
    // Browsers do not negotiate ECN over DTLS, and it has no meaning without IP.
    usrsctp_sysctl_set_sctp_ecn_enable(0);
    startErr = startTask("sctp-timers", [this] { runTimers(); });
  }

  void runTimers() {
    auto last = clock::now();
    for (;;) {
      {
        std::unique_lock lock(mu);
        wake.wait(lock, [&] { return !endpoints.empty() || clock::now() - lastBusy < kIdleAfter; });
        if (!endpoints.empty()) lastBusy = clock::now();
      }
      std::this_thread::sleep_for(kTimerStep);
      auto now = clock::now();
      auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last);
      last += elapsed;
      usrsctp_handle_timers(std::uint32_t(elapsed.count()));
    }
  }
};

runtime& theRuntime() {
  static runtime* r = new runtime;
  return *r;
}

int connOutput(void* addr, void* buffer, std::size_t length, std::uint8_t, std::uint8_t) {
  auto endpoint = usrsctpFind(reinterpret_cast<std::uintptr_t>(addr));
  if (endpoint) endpoint->output(std::string_view(static_cast<const char*>(buffer), length));
  return 0;
}

}  // namespace

Error usrsctpReady() { return theRuntime().startErr; }

std::uintptr_t usrsctpRegister(std::shared_ptr<usrsctpEndpoint> endpoint) {
  runtime& r = theRuntime();
  std::uintptr_t id;
  {
    std::lock_guard lock(r.mu);
    id = r.nextId++;
    r.endpoints.emplace(id, std::move(endpoint));
    r.lastBusy = clock::now();
  }
  r.wake.notify_all();
  usrsctp_register_address(usrsctpAddress(id));
  return id;
}

std::shared_ptr<usrsctpEndpoint> usrsctpFind(std::uintptr_t id) {
  runtime& r = theRuntime();
  std::lock_guard lock(r.mu);
  auto it = r.endpoints.find(id);
  return it == r.endpoints.end() ? nullptr : it->second;
}

void usrsctpUnregister(std::uintptr_t id) {
  runtime& r = theRuntime();
  std::shared_ptr<usrsctpEndpoint> gone;  // let go outside the lock
  {
    std::lock_guard lock(r.mu);
    auto it = r.endpoints.find(id);
    if (it == r.endpoints.end()) return;
    gone = std::move(it->second);
    r.endpoints.erase(it);
    r.lastBusy = clock::now();
  }
  usrsctp_deregister_address(usrsctpAddress(id));
}

std::size_t usrsctpEndpoints() {
  runtime& r = theRuntime();
  std::lock_guard lock(r.mu);
  return r.endpoints.size();
}

}  // namespace host::webrtc
