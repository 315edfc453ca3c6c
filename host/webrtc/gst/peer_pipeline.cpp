#include "webrtc/gst/peer_pipeline.h"

#include <gst/app/gstappsrc.h>
#include <gst/webrtc/webrtc.h>

#include <string>

#include "base/log.h"
#include "webrtc/gst/ice_names.h"

namespace host::webrtc::gst {

namespace {

// appsrc never blocks the capture: past these it drops the newest sample.
constexpr guint64 kQueueBytes = 4 * 1024 * 1024;
constexpr guint kQueueBuffers = 60;

// The caps webrtcbin sees for the track: the negotiated format, whatever profile the encoder really
// sends (phones decode by the in-band SPS; webrtcbin would refuse a stream whose caps differ from the
// transceiver's preferences).
GstCaps* trackCaps(const h264Format& f, bool withSsrc, guint ssrc) {
  std::string profile = f.profileLevelId.empty() ? "42e01f" : f.profileLevelId;
  GstCaps* caps = gst_caps_new_simple(
      "application/x-rtp", "media", G_TYPE_STRING, "video", "encoding-name", G_TYPE_STRING, "H264",
      "clock-rate", G_TYPE_INT, 90000, "payload", G_TYPE_INT, f.payloadType, "packetization-mode", G_TYPE_STRING,
      "1", "profile-level-id", G_TYPE_STRING, profile.c_str(),
      nullptr);
  if (withSsrc) gst_caps_set_simple(caps, "ssrc", G_TYPE_UINT, ssrc, nullptr);
  return caps;
}

struct payCaps {
  h264Format format;
  guint ssrc;
};

// rtph264pay negotiates the profile-level-id of the encoder's SPS (42c0.. from libx264) against the
// transceiver's preferences and stops with "not negotiated" when they differ: its caps queries are answered
// here, and its caps are replaced by the track's.
GstPadProbeReturn onPayCaps(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* c = static_cast<payCaps*>(data);
  if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
    GstCaps* caps = trackCaps(c->format, true, c->ssrc);
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_caps(caps);
    gst_caps_unref(caps);
    return GST_PAD_PROBE_OK;
  }
  GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
  if (GST_QUERY_TYPE(query) == GST_QUERY_ACCEPT_CAPS) {
    gst_query_set_accept_caps_result(query, TRUE);
    return GST_PAD_PROBE_HANDLED;
  }
  if (GST_QUERY_TYPE(query) == GST_QUERY_CAPS) {
    GstCaps* filter = nullptr;
    gst_query_parse_caps(query, &filter);
    GstCaps* any = gst_caps_new_empty_simple("application/x-rtp");
    GstCaps* result = filter ? gst_caps_intersect(filter, any) : gst_caps_ref(any);
    gst_query_set_caps_result(query, result);
    gst_caps_unref(result);
    gst_caps_unref(any);
    return GST_PAD_PROBE_HANDLED;
  }
  return GST_PAD_PROBE_OK;
}

GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer) {
  // Nothing runs a main loop for the bus: errors are logged here and every message is dropped.
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    GError* err = nullptr;
    gst_message_parse_error(message, &err, nullptr);
    logf("WebRTC GStreamer 錯誤: {}", err ? err->message : "?");
    if (err) g_error_free(err);
  }
  gst_message_unref(message);  // a dropping sync handler owns the message (and its ref on the sender)
  return GST_BUS_DROP;
}

// libnice keeps its keep-alive period and has no "disconnected" wait; what it allows is keep-alives that
// expect an answer and failure once none came for failedAfter. Without them a phone that vanished stays
// "connected" for ever.
void applyIceWaits(GstElement* webrtc, const rtcIceSettings& ice) {
  GObject* iceAgent = nullptr;
  g_object_get(webrtc, "ice-agent", &iceAgent, nullptr);
  if (!iceAgent) return;
  GObject* agent = nullptr;
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(iceAgent), "agent"))
    g_object_get(iceAgent, "agent", &agent, nullptr);
  if (agent) {
    GObjectClass* k = G_OBJECT_GET_CLASS(agent);
    if (g_object_class_find_property(k, "keepalive-conncheck"))
      g_object_set(agent, "keepalive-conncheck", TRUE, nullptr);
    if (g_object_class_find_property(k, "idle-timeout"))
      g_object_set(agent, "idle-timeout", guint(ice.failedAfter.count()), nullptr);
    g_object_unref(agent);
  }
  gst_object_unref(iceAgent);
}

GstElement* make(const char* factory) { return gst_element_factory_make(factory, nullptr); }

Error setUpTransceiver(GstPad* sink, const h264Format& format) {
  GstWebRTCRTPTransceiver* trans = nullptr;
  g_object_get(sink, "transceiver", &trans, nullptr);
  if (!trans) return Error("webrtcbin 沒有給出收發器");
  GstCaps* prefs = trackCaps(format, false, 0);
  g_object_set(trans, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, "codec-preferences", prefs,
               nullptr);
  gst_caps_unref(prefs);
  gst_object_unref(trans);
  // The stream id; webrtcbin 1.22 names the track itself.
  g_object_set(sink, "msid", "hb", nullptr);
  return Error();
}

}  // namespace

Result<peerPipeline> buildPeerPipeline(const h264Format& format, const rtcIceSettings& ice) {
  peerPipeline p;
  p.pipeline = gst_pipeline_new(nullptr);
  p.src = make("appsrc");
  GstElement* pay = make("rtph264pay");
  p.webrtc = make("webrtcbin");
  if (!p.pipeline || !p.src || !pay || !p.webrtc) {
    for (GstElement* e : {p.pipeline, p.src, pay, p.webrtc})
      if (e) gst_object_unref(gst_object_ref_sink(e));
    return fail<peerPipeline>(Error("GStreamer 無法建立 WebRTC 元件"));
  }
  gst_bin_add_many(GST_BIN(p.pipeline), p.src, pay, p.webrtc, nullptr);
  GstBus* bus = gst_element_get_bus(p.pipeline);
  gst_bus_set_sync_handler(bus, onBusMessage, nullptr, nullptr);
  gst_object_unref(bus);
  auto failed = [&p](const char* what) {
    gst_object_unref(p.pipeline);
    return fail<peerPipeline>(Error(what));
  };

  GstCaps* srcCaps = gst_caps_from_string("video/x-h264,stream-format=byte-stream,alignment=au");
  g_object_set(p.src, "caps", srcCaps, "is-live", TRUE, "format", GST_FORMAT_TIME, "block", FALSE, "max-bytes",
               kQueueBytes, "max-buffers", guint64(kQueueBuffers), "emit-signals", FALSE, nullptr);
  gst_caps_unref(srcCaps);
  gst_util_set_object_arg(G_OBJECT(p.src), "leaky-type", "upstream");

  guint ssrc = g_random_int();
  g_object_set(pay, "pt", guint(format.payloadType), "config-interval", -1, "ssrc", ssrc, nullptr);
  gst_util_set_object_arg(G_OBJECT(pay), "aggregate-mode", "zero-latency");

  gst_util_set_object_arg(G_OBJECT(p.webrtc), "bundle-policy", "max-bundle");
  applyIceWaits(p.webrtc, ice);
  std::string stun = stunServerUri(ice.stunUrls);
  if (!stun.empty()) g_object_set(p.webrtc, "stun-server", stun.c_str(), nullptr);

  if (!gst_element_link(p.src, pay)) return failed("GStreamer 無法連接 appsrc 與 rtph264pay");
  GstPad* sink = gst_element_request_pad_simple(p.webrtc, "sink_%u");
  if (!sink) return failed("webrtcbin 沒有給出輸入端");
  GstPad* paySrc = gst_element_get_static_pad(pay, "src");
  auto* probe = new payCaps{format, ssrc};
  auto mask = GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM);
  gst_pad_add_probe(paySrc, mask, onPayCaps, probe, [](gpointer d) { delete static_cast<payCaps*>(d); });
  bool linked = gst_pad_link(paySrc, sink) == GST_PAD_LINK_OK;
  gst_object_unref(paySrc);
  Error err = linked ? setUpTransceiver(sink, format) : Error("GStreamer 無法連接 rtph264pay 與 webrtcbin");
  gst_object_unref(sink);
  if (err) return failed(err.text().c_str());
  return {p, {}};
}

void announceStreamCaps(const peerPipeline& p) {
  GstPad* sink = gst_element_get_static_pad(p.webrtc, "sink_0");
  if (!sink) return;
  GstPad* peer = gst_pad_get_peer(sink);
  if (peer) {
    // The probe on the payloader's pad turns any caps into the track's.
    gst_pad_push_event(peer, gst_event_new_stream_start("hb"));
    GstCaps* any = gst_caps_new_empty_simple("application/x-rtp");
    gst_pad_push_event(peer, gst_event_new_caps(any));
    gst_caps_unref(any);
    gst_object_unref(peer);
  }
  gst_object_unref(sink);
}

}  // namespace host::webrtc::gst
