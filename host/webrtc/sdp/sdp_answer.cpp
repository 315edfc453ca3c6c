/*
 * Writes the answer in two passes over the offer's m-lines: the first gathers the mids for the
 * session-level BUNDLE line, the second writes one section per m-line at the same index, since an
 * answer is matched to its offer by position. Accepted sections repeat the same transport lines;
 * the others go through rejected. Offer text is copied back without another check, so it must
 * already be free of line breaks, as parseOffer's is.
 */
#include "webrtc/sdp/sdp_answer.h"

namespace host::webrtc {

namespace {

class sdpWriter {
 public:
  void line(std::string_view text) {
    out_.append(text);
    out_.append("\r\n");
  }
  // Joins its parts with nothing between them, so callers supply the spaces. Parts are appended as
  // text, which is why numbers go through std::to_string first.
  template <class... Parts>
  void line(std::string_view first, const Parts&... rest) {
    out_.append(first);
    (out_.append(rest), ...);
    out_.append("\r\n");
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// The DTLS role: the opposite of what the offerer took, ours when it left the choice to us.
std::string answerSetup(std::string_view offered, const std::string& ours) {
  if (offered == "active") return "passive";
  if (offered == "passive") return "active";
  return ours;
}

void transportLines(sdpWriter& w, const sdpMedia& m, const sdpAnswerParams& p, const std::string& setup) {
  w.line("c=IN IP4 0.0.0.0");
  // SCTP has no RTCP, so the data section leaves this line out.
  if (m.kind != "application") w.line("a=rtcp:9 IN IP4 0.0.0.0");
  for (const auto& c : p.candidates) w.line("a=", c.attribute());
  w.line("a=end-of-candidates");
  w.line("a=ice-ufrag:", p.ice.ufrag);
  w.line("a=ice-pwd:", p.ice.pwd);
  w.line("a=fingerprint:sha-256 ", p.fingerprint);
  w.line("a=setup:", setup);
  if (!m.mid.empty()) w.line("a=mid:", m.mid);
}

// The format list is repeated because an m-line needs at least one format even when its port is 0.
// Each format brings its own leading space.
void rejected(sdpWriter& w, const sdpMedia& m) {
  std::string formats;
  for (const auto& f : m.formats) formats += " " + f;
  w.line("m=", m.kind, " 0 ", m.proto, formats);
  w.line("c=IN IP4 0.0.0.0");
  if (!m.mid.empty()) w.line("a=mid:", m.mid);
  w.line("a=inactive");
}

}  // namespace

std::string buildAnswer(const sdpOffer& offer, const sdpAnswerParams& p) {
  const std::string setup = answerSetup(offer.setup, p.setup);
  const std::string pt = std::to_string(offer.h264Pt);
  const std::string ssrc = std::to_string(p.videoSsrc);
  sdpWriter w;
  w.line("v=0");
  w.line("o=- ", std::to_string(p.sessionId), " 2 IN IP4 127.0.0.1");
  w.line("s=-");
  w.line("t=0 0");
  std::string group;  // the accepted mids, in m-line order
  for (std::size_t i = 0; i < offer.media.size(); ++i) {
    bool accepted = static_cast<int>(i) == offer.videoIndex || static_cast<int>(i) == offer.dataIndex;
    // A section without a mid can still be accepted, but the group has no name to list it by.
    if (accepted && !offer.media[i].mid.empty()) group += " " + offer.media[i].mid;
  }
  if (!group.empty()) w.line("a=group:BUNDLE", group);
  w.line("a=msid-semantic: WMS ", p.streamId);

  for (std::size_t i = 0; i < offer.media.size(); ++i) {
    const sdpMedia& m = offer.media[i];
    if (static_cast<int>(i) == offer.videoIndex) {
      // Port 9 is only a placeholder; the addresses to reach are in the candidate lines.
      w.line("m=video 9 ", m.proto, " ", pt);
      transportLines(w, m, p, setup);
      w.line("a=sendonly");
      w.line("a=msid:", p.streamId, " ", p.trackId);
      w.line("a=rtcp-mux");
      w.line("a=rtpmap:", pt, " H264/90000");
      w.line("a=rtcp-fb:", pt, " nack pli");
      w.line("a=rtcp-fb:", pt, " ccm fir");
      if (!offer.h264Fmtp.empty()) w.line("a=fmtp:", pt, " ", offer.h264Fmtp);
      w.line("a=ssrc:", ssrc, " cname:", p.cname);
      w.line("a=ssrc:", ssrc, " msid:", p.streamId, " ", p.trackId);
    } else if (static_cast<int>(i) == offer.dataIndex) {
      w.line("m=application 9 ", m.proto, " webrtc-datachannel");
      transportLines(w, m, p, setup);
      w.line("a=sctp-port:5000");
      w.line("a=max-message-size:65536");
    } else {
      rejected(w, m);
    }
  }
  return w.take();
}

}  // namespace host::webrtc
