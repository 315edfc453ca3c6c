#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "webrtc/rtc_api.h"
#include "webrtc/rtc_stack.h"

namespace host::test {

// A WebRTC stack without a network: every offer is answered (or refused with failWith), each connection
// records its samples, and the test plays the phone by firing the stack's events on the latest connection.
class FakeRtcStack : public webrtc::rtcStack {
 public:
  struct Sample {
    std::string data;
    std::chrono::nanoseconds duration;
  };

  // One connection as the test sees it; it outlives the peer that owned the connection.
  class Conn {
   public:
    explicit Conn(webrtc::rtcEvents events) : events_(std::move(events)) {}
    std::vector<Sample> samples() {
      std::lock_guard lock(mu_);
      return samples_;
    }
    bool closed() {
      std::lock_guard lock(mu_);
      return closed_;
    }
    // The stack's events, as its own threads would deliver them (none after close).
    void state(std::string_view s) {
      if (!closed()) events_.onState(s);
    }
    void data(std::string_view d) {
      if (!closed()) events_.onData(d);
    }
    void keyRequest() {
      if (!closed()) events_.onKeyRequest();
    }

   private:
    friend class FakeRtcStack;
    webrtc::rtcEvents events_;
    std::mutex mu_;
    std::vector<Sample> samples_;
    bool closed_ = false;
  };

  webrtc::rtcNegotiated answer(const std::string& offerSdp, const webrtc::rtcIceSettings& ice,
                               webrtc::rtcEvents events) override {
    std::lock_guard lock(mu_);
    offers_.push_back(offerSdp);
    ice_ = ice;
    if (!failWith_.empty()) return {nullptr, "", Error(failWith_)};
    auto conn = std::make_shared<Conn>(std::move(events));
    conns_.push_back(conn);
    return {std::make_unique<Handle>(conn), "answer to " + std::to_string(offers_.size()), Error()};
  }

  void failWith(std::string err) {
    std::lock_guard lock(mu_);
    failWith_ = std::move(err);
  }
  std::vector<std::string> offers() {
    std::lock_guard lock(mu_);
    return offers_;
  }
  webrtc::rtcIceSettings ice() {
    std::lock_guard lock(mu_);
    return ice_;
  }
  // The connections made so far, oldest first.
  std::vector<std::shared_ptr<Conn>> conns() {
    std::lock_guard lock(mu_);
    return conns_;
  }
  std::shared_ptr<Conn> latest() {
    std::lock_guard lock(mu_);
    return conns_.empty() ? nullptr : conns_.back();
  }

 private:
  std::mutex mu_;
  std::vector<std::string> offers_;
  webrtc::rtcIceSettings ice_;
  std::string failWith_;
  std::vector<std::shared_ptr<Conn>> conns_;

  // What the peer owns.
  class Handle : public webrtc::rtcConnection {
   public:
    explicit Handle(std::shared_ptr<Conn> c) : c_(std::move(c)) {}
    void writeSample(std::string_view annexB, std::chrono::nanoseconds duration) override {
      std::lock_guard lock(c_->mu_);
      c_->samples_.push_back({std::string(annexB), duration});
    }
    void close() override {
      std::lock_guard lock(c_->mu_);
      c_->closed_ = true;
    }

   private:
    std::shared_ptr<Conn> c_;
  };
};

// Puts a fake stack in place of the system's for the object's life.
class ScopedFakeRtc {
 public:
  ScopedFakeRtc() : stack(std::make_shared<FakeRtcStack>()) { webrtc::rtcApi().replaceStack(stack); }
  ~ScopedFakeRtc() { webrtc::rtcApi().replaceStack(nullptr); }
  ScopedFakeRtc(const ScopedFakeRtc&) = delete;
  ScopedFakeRtc& operator=(const ScopedFakeRtc&) = delete;

  std::shared_ptr<FakeRtcStack> stack;
};

}  // namespace host::test
