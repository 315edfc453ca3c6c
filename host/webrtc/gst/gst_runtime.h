#pragma once

#include <string>

namespace host::webrtc::gst {

// Starts GStreamer once for the process and checks the elements a peer is built from. The name of the
// first element that is missing, or empty when all are there.
const std::string& gstMissingElement();

}  // namespace host::webrtc::gst
