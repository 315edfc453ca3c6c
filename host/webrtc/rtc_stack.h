#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace host::webrtc {

// What a peer connection is built with.
struct rtcIceSettings {
  std::vector<std::string> stunUrls;                  // "stun:host:port"
  std::chrono::milliseconds disconnectedAfter{5000};  // no answer to keep-alives this long: "disconnected"
  std::chrono::milliseconds failedAfter{15000};       // ...and this long: "failed"
  std::chrono::milliseconds keepAlive{2000};          // between keep-alive checks
  std::chrono::milliseconds gatherLimit{4000};        // the answer waits this long at most for its candidates
};

// What a connection reports to its owner, from the stack's own threads. Each may be called before the
// negotiation returns; none may be called after close() has returned.
struct rtcEvents {
  std::function<void(std::string_view state)> onState;  // "new", "connecting", "connected", "disconnected"...
  std::function<void(std::string_view data)> onData;    // one data-channel message, text or binary alike
  std::function<void()> onKeyRequest;                   // the phone reported a lost picture (PLI or FIR)
};

// One negotiated peer connection with its H.264 video track.
class rtcConnection {
 public:
  virtual ~rtcConnection() = default;
  // One access unit (Annex B) lasting `duration`. Never blocks (the caller holds the capture's lock); a sample
  // the stack cannot take is dropped.
  virtual void writeSample(std::string_view annexB, std::chrono::nanoseconds duration) = 0;
  // Ends the connection and releases everything; idempotent. Never called from one of the stack's callbacks.
  virtual void close() = 0;
  // A message to the phone on the first data channel it opened; an error when there is none (yet).
  virtual Error sendData(std::string_view data, bool binary) {
    (void)data, (void)binary;
    return Error("這個連線不能送出資料");
  }
};

struct rtcNegotiated {
  std::unique_ptr<rtcConnection> conn;
  std::string answerSdp;  // the local description with every candidate gathered within the limit
  Error err;              // set: nothing stays open
};

// A WebRTC implementation: answers a phone's offer (non-trickle) with a send-only H.264 track and accepts the
// data channels the phone opens.
class rtcStack {
 public:
  virtual ~rtcStack() = default;
  virtual rtcNegotiated answer(const std::string& offerSdp, const rtcIceSettings& ice, rtcEvents events) = 0;
};

// The system's stack, or the reason there is none (every offer then fails with it).
struct rtcBackend {
  std::shared_ptr<rtcStack> stack;
  std::string err;
};
rtcBackend makeRtcBackend();

}  // namespace host::webrtc
