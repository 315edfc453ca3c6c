#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/queue.h"
#include "stream/rtc_slot.h"
#include "webrtc/rtc_stack.h"

namespace host::webrtc {

// Data-channel messages a peer keeps for its reader; more are dropped.
constexpr size_t rtcInCapacity = 256;
// A longer data-channel message is dropped (the connection stays): the WebSocket's own limit.
constexpr size_t rtcMessageLimit = 65536;
// The duration of a peer's first sample, which has no earlier one to measure from.
constexpr std::chrono::milliseconds rtcFirstSample{33};

// A desktop viewer's WebRTC peer: one H.264 track fed from the capture, and the phone's data channels.
class rtcPeer : public rtcSlot {
 public:
  using keyRequestFn = std::function<void()>;

  explicit rtcPeer(keyRequestFn pli) : pli_(std::move(pli)) {}
  ~rtcPeer() override { close(); }
  rtcPeer(const rtcPeer&) = delete;
  rtcPeer& operator=(const rtcPeer&) = delete;

  void seedCfg(std::string_view config) override;
  bool write(std::string_view payload, bool config, bool key) override;
  bool takeFellBack() override;
  void wantKey() override;

  // The phone's requests from its data channels, read by the viewer's message loop.
  const std::shared_ptr<BoundedQueue<std::string>>& in() const { return in_; }

  // Ends the connection; idempotent. Never from one of the stack's callbacks.
  void close();

  // The stack's events (its own threads).
  void onState(std::string_view state);
  void onData(std::string_view data);
  void onKeyRequest();

  // Takes over the negotiated connection.
  void attach(std::unique_ptr<rtcConnection> conn);

 private:
  std::mutex mu_;  // guards the fields below; taken after the capture session's lock
  bool up_ = false;          // the connection state is "connected"
  bool hadUp_ = false;       // up since the last fall back to the WebSocket
  bool fellBack_ = false;    // write() declined after the track had been up
  bool closed_ = false;
  std::string cfg_;          // the last parameter sets, each with its 4-byte start code
  bool needKey_ = true;      // pictures are dropped until the next key frame
  std::optional<std::chrono::steady_clock::time_point> last_;  // when the previous sample was written
  std::shared_ptr<BoundedQueue<std::string>> in_ = std::make_shared<BoundedQueue<std::string>>(rtcInCapacity);
  const keyRequestFn pli_;
  std::unique_ptr<rtcConnection> conn_;  // set once before the peer is shared; closed by close()
  std::once_flag closeOnce_;
};

// A peer answering the phone's offer, with the answer's SDP, or the reason it failed (the stack's error, the
// offer itself left out). A failed negotiation leaves nothing open.
struct rtcPeerRes {
  std::shared_ptr<rtcPeer> peer;
  std::string answerSdp;
  Error err;
};
rtcPeerRes newRTCPeer(const std::string& offerSdp, rtcPeer::keyRequestFn onKeyRequest);

// {"sdp":"...","t":"rtc-answer"}
std::string rtcAnswerJSON(std::string_view answerSdp);

}  // namespace host::webrtc
