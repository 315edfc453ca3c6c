#pragma once

#include <gst/sdp/sdp.h>

#include <memory>
#include <string_view>

namespace host::webrtc::gst {

struct sdpFree {
  void operator()(GstSDPMessage* m) const { gst_sdp_message_free(m); }
};
using sdpMessage = std::unique_ptr<GstSDPMessage, sdpFree>;

// SDP text as GStreamer's message (its parser takes whatever it can; every byte counts, NULs too); null for
// an empty text.
inline sdpMessage parseSdp(std::string_view text) {
  if (text.empty()) return nullptr;
  GstSDPMessage* raw = nullptr;
  if (gst_sdp_message_new(&raw) != GST_SDP_OK) return nullptr;
  sdpMessage msg(raw);
  if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.data()), guint(text.size()), raw) !=
      GST_SDP_OK)
    return nullptr;
  return msg;
}

}  // namespace host::webrtc::gst
