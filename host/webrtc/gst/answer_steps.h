#pragma once

#include <gst/gst.h>

#include <string>

#include "base/error.h"

namespace host::webrtc::gst {

// webrtcbin's offer/answer steps, each waited for on the calling thread (never one of GStreamer's).
Error setRemoteOffer(GstElement* webrtc, const std::string& offerSdp);
Error createAndSetAnswer(GstElement* webrtc);
// The local description as SDP text, with the candidates gathered so far; empty when there is none.
std::string localDescriptionText(GstElement* webrtc);

}  // namespace host::webrtc::gst
