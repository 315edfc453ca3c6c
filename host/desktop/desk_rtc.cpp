/*
 * Negotiates a viewer's WebRTC peer and lends it to the session as that viewer's slot, until a
 * newer offer or end replaces or removes it.
 */
#include "desktop/desk_rtc.h"

#include <utility>

#include "base/log.h"
#include "webrtc/rtc_peer.h"

namespace host::desktop {

std::optional<std::string> deskRtc::offer(const std::string& sdp) {
  // Weak: the peer outlives neither, and its callbacks must not keep them.
  std::weak_ptr<deskSession> session = s_;
  std::weak_ptr<viewer> watcher = v_;
  auto made = webrtc::newRTCPeer(sdp, [session, watcher] {
    auto s = session.lock();
    auto v = watcher.lock();
    if (s && v) s->rtcWantKey(v);
  });
  if (made.err) {
    logf("WebRTC 失敗: {}", made.err.text());
    return std::nullopt;
  }
  s_->setRtc(v_, made.peer);
  // The session already holds the new peer here, so broadcast cannot write to the old one while it
  // closes.
  if (auto old = std::exchange(peer_, made.peer)) old->close();
  return webrtc::rtcAnswerJSON(made.answerSdp);
}

std::shared_ptr<BoundedQueue<std::string>> deskRtc::incoming() const { return peer_ ? peer_->in() : nullptr; }

void deskRtc::end() {
  // Emptying peer_ first makes a second call, such as the destructor's, return at once.
  auto peer = std::move(peer_);
  if (!peer) return;
  s_->setRtc(v_, nullptr);
  peer->close();
}

}  // namespace host::desktop
