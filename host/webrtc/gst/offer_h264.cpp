/*
 * Chooses the H.264 payload type that the answer sends with. The offer is parsed once; the
 * attributes of its first active video section give a list of H.264 payload types and a table of
 * fmtp parameters. The m= line's order then ranks the list, and the parameters decide which entry
 * is usable. Everything is held in locals, so calls do not affect each other.
 */
#include "webrtc/gst/offer_h264.h"

#include <map>
#include <optional>
#include <vector>

#include "base/strings.h"
#include "webrtc/gst/sdp_text.h"

namespace host::webrtc::gst {

namespace {

constexpr std::string_view kPreferredProfile = "42e01f";

// "102 rest" → 102 and "rest"; nothing when the value does not start with a payload type.
std::optional<std::pair<int, std::string_view>> splitPayloadType(std::string_view value) {
  size_t digits = 0;
  while (digits < value.size() && digits < 3 && value[digits] >= '0' && value[digits] <= '9') ++digits;
  // At most three digits were read, so "1024 x" stops before the 4 and is refused for want of a
  // space, while "200" passes here and fails the 127 limit below.
  if (digits == 0 || (digits < value.size() && value[digits] != ' ')) return std::nullopt;
  auto pt = parseInt(value.substr(0, digits));
  if (!pt || *pt > 127) return std::nullopt;
  std::string_view rest = digits < value.size() ? value.substr(digits + 1) : std::string_view();
  return std::make_pair(int(*pt), trimSpace(rest));
}

// "a=1;b=2" → {a: 1, b: 2}, names in lower case.
std::map<std::string, std::string> fmtpParams(std::string_view params) {
  std::map<std::string, std::string> out;
  for (const std::string& piece : split(params, ';', false)) {
    std::string_view item = trimSpace(piece);
    size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    out[toLower(trimSpace(item.substr(0, eq)))] = toLower(trimSpace(item.substr(eq + 1)));
  }
  return out;
}

const GstSDPMedia* firstVideo(const GstSDPMessage* msg) {
  for (guint i = 0; i < gst_sdp_message_medias_len(msg); ++i) {
    const GstSDPMedia* m = gst_sdp_message_get_media(msg, i);
    const char* kind = gst_sdp_media_get_media(m);
    // SDP marks a stream that is not in use with port 0, so such a section is skipped and a later
    // video section can still be chosen.
    if (kind && std::string_view(kind) == "video" && gst_sdp_media_get_port(m) != 0) return m;
  }
  return nullptr;
}

}  // namespace

Result<h264Format> pickOfferH264(std::string_view offerSdp) {
  sdpMessage msg = parseSdp(offerSdp);
  if (!msg) return fail<h264Format>(Error("提議不是 SDP"));
  const GstSDPMedia* video = firstVideo(msg.get());
  if (!video) return fail<h264Format>(Error("提議裡沒有視訊"));

  std::vector<int> h264;  // H.264/90000 payload types in the offer's order
  std::map<int, std::map<std::string, std::string>> params;
  for (guint i = 0; i < gst_sdp_media_attributes_len(video); ++i) {
    const GstSDPAttribute* a = gst_sdp_media_get_attribute(video, i);
    if (!a->key || !a->value) continue;
    auto entry = splitPayloadType(a->value);
    if (!entry) continue;
    std::string key = a->key;
    if (key == "rtpmap" && toLower(entry->second) == "h264/90000") h264.push_back(entry->first);
    if (key == "fmtp") params[entry->first] = fmtpParams(entry->second);
  }
  // The m= line's order is the offerer's preference; rtpmap lines may come in any order.
  std::vector<int> ordered;
  for (guint i = 0; i < gst_sdp_media_formats_len(video); ++i) {
    auto pt = splitPayloadType(gst_sdp_media_get_format(video, i));
    if (!pt) continue;
    for (int candidate : h264)
      if (candidate == pt->first) ordered.push_back(candidate);
  }

  std::optional<h264Format> first;
  for (int pt : ordered) {
    // operator[] adds an empty entry for a payload type without an fmtp line; its
    // packetization-mode then reads as "" and the format is refused.
    auto& p = params[pt];
    if (p["packetization-mode"] != "1") continue;
    h264Format f{pt, p["profile-level-id"]};
    // With 96 (640c1f) listed before 102 (42e01f), both in mode 1, the loop keeps 96 in first but
    // returns 102; without 102 it ends and 96 is the result.
    if (f.profileLevelId == kPreferredProfile) return {f, {}};
    if (!first) first = f;
  }
  if (!first) return fail<h264Format>(Error("提議裡沒有可用的 H.264 格式"));
  return {*first, {}};
}

}  // namespace host::webrtc::gst
