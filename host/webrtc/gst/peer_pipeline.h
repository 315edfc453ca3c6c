#pragma once

#include <gst/gst.h>

#include <cstdint>

#include "base/error.h"
#include "webrtc/gst/offer_h264.h"
#include "webrtc/rtc_stack.h"

namespace host::webrtc::gst {

// One peer's pipeline: appsrc → rtph264pay → webrtcbin, with a send-only transceiver for the offer's H.264
// format. The pipeline owns the elements; the others are borrowed from it.
struct peerPipeline {
  GstElement* pipeline = nullptr;
  GstElement* src = nullptr;     // appsrc
  GstElement* webrtc = nullptr;  // webrtcbin
};

// Builds the pipeline (not started). On error nothing is left: the pipeline is null.
Result<peerPipeline> buildPeerPipeline(const h264Format& format, const rtcIceSettings& ice);

// Gives webrtcbin the stream's caps (with its SSRC) before any picture exists, so that the answer carries
// the a=ssrc lines some phones need before they accept RTP. Call once the pipeline plays.
void announceStreamCaps(const peerPipeline& p);

}  // namespace host::webrtc::gst
