/*
 * Turns what a peer's GStreamer elements report into calls on its shared state. watchPeer installs
 * the first handlers, and those for messages follow when a data channel appears. States, messages
 * and key requests pass through the gate, while the end of gathering sets a flag under the mutex
 * and wakes the threads waiting for it.
 */
#include "webrtc/gst/peer_signals.h"

#include <gst/webrtc/webrtc.h>

#include <string_view>

#include "webrtc/gst/ice_names.h"

namespace host::webrtc::gst {

namespace {

// A notify signal carries no value, so the state is read back from the element; it may already be
// newer than the change that raised the signal.
void onConnectionState(GstElement* webrtc, GParamSpec*, gpointer data) {
  GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
  g_object_get(webrtc, "connection-state", &state, nullptr);
  fromRef(data).gate.state(connectionStateName(state));
}

void onGathering(GstElement* webrtc, GParamSpec*, gpointer data) {
  GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
  g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
  if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) return;
  peerShared& s = fromRef(data);
  std::lock_guard lock(s.mu);
  s.gathered = true;
  s.changed.notify_all();
}

void onMessageString(GObject*, gchar* text, gpointer data) {
  if (text) fromRef(data).gate.data(text);
}

void onMessageData(GObject*, GBytes* bytes, gpointer data) {
  if (!bytes) return;
  gsize size = 0;
  auto* p = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // The size is passed along, so binary data with NUL bytes stays whole; an empty GBytes may have
  // a null pointer, which becomes an empty view.
  fromRef(data).gate.data(std::string_view(p ? p : "", size));
}

void onDataChannel(GstElement*, GObject* channel, gpointer data) {
  const sharedRef& s = *static_cast<sharedRef*>(data);
  // Each handler gets a new reference made from s, because data itself belongs to this handler's
  // closure and is deleted with it.
  connectShared(channel, "on-message-string", G_CALLBACK(onMessageString), s);
  connectShared(channel, "on-message-data", G_CALLBACK(onMessageData), s);
}

GstPadProbeReturn onUpstreamEvent(GstPad*, GstPadProbeInfo* info, gpointer data) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (!event || !gst_event_has_name(event, "GstForceKeyUnit")) return GST_PAD_PROBE_OK;
  fromRef(data).gate.keyRequest();
  return GST_PAD_PROBE_DROP;
}

}  // namespace

void watchPeer(GstElement* webrtc, GstElement* appsrc, const sharedRef& shared) {
  connectShared(webrtc, "notify::connection-state", G_CALLBACK(onConnectionState), shared);
  connectShared(webrtc, "notify::ice-gathering-state", G_CALLBACK(onGathering), shared);
  connectShared(webrtc, "on-data-channel", G_CALLBACK(onDataChannel), shared);
  GstPad* pad = gst_element_get_static_pad(appsrc, "src");
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, onUpstreamEvent, newRef(shared), dropRef);
  gst_object_unref(pad);
}

}  // namespace host::webrtc::gst
