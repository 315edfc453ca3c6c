/*
 * Carries one viewer's video and messages over a negotiated connection. newRTCPeer creates the
 * peer first, because the stack's events need it, then negotiates and attaches the connection.
 * State events switch the track up or down under mu_, and write() passes samples on only while it
 * is up.
 */
#include "webrtc/rtc_peer.h"

#include <utility>

#include "base/json.h"
#include "base/log.h"
#include "webrtc/offer_redact.h"
#include "webrtc/rtc_api.h"

namespace host::webrtc {

void rtcPeer::seedCfg(std::string_view config) {
  if (config.empty()) return;
  std::lock_guard lock(mu_);
  // A seed only fills an empty cfg_, so it cannot replace parameter sets that write() has already
  // stored.
  if (cfg_.empty()) cfg_.assign(config);
}

bool rtcPeer::write(std::string_view payload, bool config, bool key) {
  std::lock_guard lock(mu_);
  if (!up_) {
    if (hadUp_) {
      // Clearing hadUp_ makes one loss of the track raise fellBack_ once, however many writes are
      // declined before it comes up again.
      hadUp_ = false;
      fellBack_ = true;
    }
    return false;
  }
  if (config) {
    cfg_.assign(payload);
    return true;
  }
  if (needKey_) {
    // A picture dropped here still counts as taken, so the caller sees no fall back. last_ stays
    // as it was: after a sample at 100 ms and dropped pictures, a key frame at 400 ms gets a
    // duration of 300 ms.
    if (!key) return true;
    needKey_ = false;
  }
  auto now = rtcSettings().now();
  std::chrono::nanoseconds duration = last_ ? now - *last_ : std::chrono::nanoseconds(rtcFirstSample);
  last_ = now;
  if (key && !cfg_.empty()) {
    // Every key sample carries its parameter sets, so the phone can start decoding at any of them.
    std::string sample;
    sample.reserve(cfg_.size() + payload.size());
    sample.append(cfg_).append(payload);
    conn_->writeSample(sample, duration);
  } else {
    conn_->writeSample(payload, duration);
  }
  return true;
}

bool rtcPeer::takeFellBack() {
  std::lock_guard lock(mu_);
  return std::exchange(fellBack_, false);
}

void rtcPeer::wantKey() {
  std::lock_guard lock(mu_);
  needKey_ = true;
}

void rtcPeer::close() {
  std::call_once(closeOnce_, [this] {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
      up_ = false;
    }
    // Outside mu_: the stack may wait for a callback that needs it.
    if (conn_) conn_->close();
  });
}

void rtcPeer::onState(std::string_view state) {
  logf("WebRTC 狀態: {}", state);
  bool up;
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    up_ = up = state == "connected";
    if (up) {
      needKey_ = true;
      hadUp_ = true;
    }
  }
  // Runs with mu_ released, so a key request that leads back into write() or wantKey() cannot
  // deadlock.
  if (up && pli_) pli_();
}

void rtcPeer::onData(std::string_view data) {
  if (data.size() > rtcMessageLimit) return;
  in_->offer(std::string(data));
}

void rtcPeer::onKeyRequest() {
  if (pli_) pli_();
}

void rtcPeer::attach(std::unique_ptr<rtcConnection> conn) { conn_ = std::move(conn); }

rtcPeerRes newRTCPeer(const std::string& offerSdp, rtcPeer::keyRequestFn onKeyRequest) {
  auto peer = std::make_shared<rtcPeer>(std::move(onKeyRequest));
  // The stack calls these until the connection's close() has returned, which the peer does before it goes.
  rtcPeer* p = peer.get();
  rtcEvents events{[p](std::string_view state) { p->onState(state); },
                   [p](std::string_view data) { p->onData(data); }, [p] { p->onKeyRequest(); }};
  rtcNegotiated made = rtcApi().answer(offerSdp, std::move(events));
  if (made.err || !made.conn) {
    // Closed while the peer still exists, since the callbacks hold the bare pointer p.
    if (made.conn) made.conn->close();
    std::string why = made.err ? made.err.text() : "沒有連線";
    return {nullptr, "", Error(withoutOffer(why, offerSdp))};
  }
  peer->attach(std::move(made.conn));
  return {peer, std::move(made.answerSdp), Error()};
}

std::string rtcAnswerJSON(std::string_view answerSdp) {
  return jsonWrite(Json{{"sdp", std::string(answerSdp)}, {"t", "rtc-answer"}});
}

}  // namespace host::webrtc
