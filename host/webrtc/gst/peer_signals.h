#pragma once

#include <gst/gst.h>

#include "webrtc/gst/peer_shared.h"

namespace host::webrtc::gst {

// Connection states, gathering, data-channel messages (webrtcbin) and key-frame requests (the upstream
// GstForceKeyUnit event on appsrc's source pad, which is dropped there: the owner decides what to do).
void watchPeer(GstElement* webrtc, GstElement* appsrc, const sharedRef& shared);

}  // namespace host::webrtc::gst
