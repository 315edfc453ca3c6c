#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net_namespace.h"
#include "rtc_phone.h"
#include "webrtc/rtc_stack.h"

namespace host::test {

// For what other threads change without telling anyone: pred checked every 5 ms until it holds or limit passes.
template <class Pred>
bool eventually(std::chrono::milliseconds limit, Pred pred) {
  for (auto end = std::chrono::steady_clock::now() + limit; !pred();) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// What a connection reported through its events.
struct eventLog {
  std::mutex mu;
  std::condition_variable changed;
  std::vector<std::string> states;
  std::vector<std::string> data;
  int keyRequests = 0;

  webrtc::rtcEvents events() {
    return {[this](std::string_view s) { add([&] { states.emplace_back(s); }); },
            [this](std::string_view d) { add([&] { data.emplace_back(d); }); },
            [this] { add([&] { ++keyRequests; }); }};
  }

  template <class Pred>
  bool waitUntil(std::chrono::milliseconds limit, Pred pred) {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, limit, [&] { return pred(); });
  }

 private:
  template <class F>
  void add(F f) {
    std::lock_guard lock(mu);
    f();
    changed.notify_all();
  }
};

// Needs the namespace and the stack; skips with the reason when either is missing.
class rtcTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!netNamespaceProblem().empty()) GTEST_SKIP() << "no network namespace: " << netNamespaceProblem();
    webrtc::rtcBackend backend = webrtc::makeRtcBackend();
    stack_ = backend.stack;
    if (!stack_) GTEST_SKIP() << backend.err;
  }

  // A phone started with the given codecs; fails the test when it cannot start or offer.
  std::unique_ptr<rtcPhone> phone(const Json& options = Json()) {
    std::string why;
    auto p = rtcPhone::start(options, &why);
    if (!p) {
      ADD_FAILURE() << "phone: " << why;
      return nullptr;
    }
    return p;
  }

  static std::string offerOf(rtcPhone& p) {
    auto offer = p.waitFor("offer", std::chrono::seconds(20));
    return offer ? (*offer)["sdp"].get<std::string>() : "";
  }

  // Local settings: no STUN server (the namespace has no way out).
  static webrtc::rtcIceSettings localIce() { return webrtc::rtcIceSettings{}; }

  std::shared_ptr<webrtc::rtcStack> stack_;
};

}  // namespace host::test
