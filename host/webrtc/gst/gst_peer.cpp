/*
 * Answers a WebRTC offer with a GStreamer pipeline and then feeds it H.264 samples. negotiate
 * picks the format, builds and starts the pipeline, applies the offer, creates the answer and
 * returns it with the candidates found in time. The pipeline pointers are used by writeSample and
 * emptied by close under the same mutex, while peerShared carries the event gate and the gathering
 * state.
 */
#include "webrtc/gst/gst_peer.h"

#include <gst/app/gstappsrc.h>
#include <gst/webrtc/webrtc.h>

#include "webrtc/gst/answer_steps.h"
#include "webrtc/gst/offer_h264.h"
#include "webrtc/gst/peer_signals.h"

namespace host::webrtc::gst {

rtcNegotiated gstPeer::negotiate(const std::string& offerSdp, const rtcIceSettings& ice, rtcEvents events) {
  auto format = pickOfferH264(offerSdp);
  if (!format.ok()) return {nullptr, "", format.err};
  auto built = buildPeerPipeline(format.value, ice);
  if (!built.ok()) return {nullptr, "", built.err};
  auto shared = std::make_shared<peerShared>(std::move(events));
  std::unique_ptr<gstPeer> peer(new gstPeer(built.value, shared));
  watchPeer(built.value.webrtc, built.value.src, shared);

  // Failures from here on close the peer first, since the pipeline already exists.
  auto failed = [&peer](Error err) {
    peer->close();
    return rtcNegotiated{nullptr, "", std::move(err)};
  };
  if (gst_element_set_state(built.value.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
    return failed(Error("GStreamer 無法啟動 WebRTC"));
  announceStreamCaps(built.value);
  if (Error err = setRemoteOffer(built.value.webrtc, offerSdp)) return failed(err);
  if (Error err = createAndSetAnswer(built.value.webrtc)) return failed(err);
  peer->waitForCandidates(ice.gatherLimit);
  std::string answer = localDescriptionText(built.value.webrtc);
  if (answer.empty()) return failed(Error("webrtcbin 沒有本地回答"));
  return {std::move(peer), std::move(answer), Error()};
}

// Returns at once if gathering is already complete, otherwise when gathered is set or the limit
// runs out.
void gstPeer::waitForCandidates(std::chrono::milliseconds limit) {
  GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
  g_object_get(p_.webrtc, "ice-gathering-state", &state, nullptr);
  std::unique_lock lock(shared_->mu);
  if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) shared_->gathered = true;
  // A gathering that does not finish in time is no failure: the answer carries what was found.
  shared_->changed.wait_for(lock, limit, [this] { return shared_->gathered; });
}

void gstPeer::writeSample(std::string_view annexB, std::chrono::nanoseconds duration) {
  // Held through the push, so close cannot drop the pipeline while src is in use.
  std::lock_guard lock(mu_);
  if (!p_.src || annexB.empty()) return;
  if (next_ == GST_CLOCK_TIME_NONE) {
    // Start at the pipeline's clock so that the first sample is on time, then follow the given durations.
    GstClockTime now = gst_element_get_current_running_time(p_.pipeline);
    next_ = now == GST_CLOCK_TIME_NONE ? 0 : now;
  }
  GstBuffer* buffer = gst_buffer_new_memdup(annexB.data(), annexB.size());
  GST_BUFFER_PTS(buffer) = next_;
  GST_BUFFER_DTS(buffer) = next_;
  GST_BUFFER_DURATION(buffer) = GstClockTime(duration.count());
  // Timestamps follow the durations, not arrival: a first sample at 500 ms lasting 20 ms puts the
  // next at 520 ms.
  next_ += GstClockTime(duration.count());
  // Takes the buffer; a full queue drops it (leaky), which is no error for the caller.
  gst_app_src_push_buffer(GST_APP_SRC(p_.src), buffer);
}

void gstPeer::close() {
  // Shut first, so that no event reaches the owner during or after the teardown.
  shared_->gate.shut();
  peerPipeline p;
  {
    std::lock_guard lock(mu_);
    // Taking the pointers out under the lock makes a second close return early and later samples
    // be ignored.
    p = p_;
    p_ = peerPipeline{};
  }
  if (!p.pipeline) return;
  // An element must be in the NULL state before its last reference goes.
  gst_element_set_state(p.pipeline, GST_STATE_NULL);
  gst_object_unref(p.pipeline);
}

}  // namespace host::webrtc::gst
