#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/queue.h"
#include "desktop/desk_session.h"

namespace host::webrtc {
class rtcPeer;
}

namespace host::desktop {

// A desktop viewer's WebRTC peer: an offer negotiates a new one that replaces the one before. Used by the
// viewer's message loop only; the peer is closed there, never under the session's lock.
class deskRtc {
 public:
  deskRtc(deskSessionPtr s, viewerPtr v) : s_(std::move(s)), v_(std::move(v)) {}
  ~deskRtc() { end(); }
  deskRtc(const deskRtc&) = delete;
  deskRtc& operator=(const deskRtc&) = delete;

  // Negotiates the phone's offer: the answer message to send, or nothing when it failed (logged).
  std::optional<std::string> offer(const std::string& sdp);

  // The current peer's data-channel requests; null before the first peer.
  std::shared_ptr<BoundedQueue<std::string>> incoming() const;

  // Takes the peer from the viewer and closes it.
  void end();

 private:
  deskSessionPtr s_;
  viewerPtr v_;
  std::shared_ptr<webrtc::rtcPeer> peer_;
};

}  // namespace host::desktop
