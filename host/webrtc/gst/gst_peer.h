#pragma once

#include <gst/gst.h>

#include <mutex>

#include "webrtc/gst/peer_pipeline.h"
#include "webrtc/gst/peer_shared.h"
#include "webrtc/rtc_stack.h"

namespace host::webrtc::gst {

// One phone's connection on its own webrtcbin pipeline.
class gstPeer final : public rtcConnection {
 public:
  // Answers the offer (non-trickle): builds and starts the pipeline, sets the offer, creates and sets the
  // answer, waits for the candidates up to ice.gatherLimit. On error everything is released.
  static rtcNegotiated negotiate(const std::string& offerSdp, const rtcIceSettings& ice, rtcEvents events);

  ~gstPeer() override { close(); }
  void writeSample(std::string_view annexB, std::chrono::nanoseconds duration) override;
  void close() override;

 private:
  gstPeer(peerPipeline p, sharedRef shared) : p_(p), shared_(std::move(shared)) {}
  void waitForCandidates(std::chrono::milliseconds limit);

  std::mutex mu_;   // guards p_ and next_ against close()
  peerPipeline p_;  // all null once closed
  GstClockTime next_ = GST_CLOCK_TIME_NONE;  // the next sample's timestamp
  sharedRef shared_;
};

}  // namespace host::webrtc::gst
