/*
 * Walks the offer once, line by line, stopping at the first line it must refuse, and files
 * attributes under the session until an m-line appears, then under the latest m-line. Only after
 * that walk are sections checked against the BUNDLE group, the first usable H.264 video and then
 * the data section picked, and the ICE and DTLS values taken from one section, with the session's
 * as fallback. The line readers return a short error text, empty when all is well, which
 * parseOffer turns into a failed result.
 */
#include "webrtc/sdp/sdp_offer.h"

#include <map>
#include <optional>
#include <set>

#include "base/strings.h"
#include "webrtc/sdp/h264_choice.h"

namespace host::webrtc {

namespace {

// Bounds both the candidates kept per section and the final list; those beyond it are dropped
// without failing the offer.
constexpr std::size_t kMaxCandidates = 64;
constexpr std::size_t kMaxTokenBytes = 256;

// The attributes that describe the ICE/DTLS transport, at session or media level.
struct transportLines {
  std::string ufrag, pwd, fingerprint, setup;
  bool otherHash = false;  // a fingerprint with another algorithm was there
  // Views into the text given to parseOffer, so they must not outlive that call.
  std::vector<std::string_view> candidates;
};

// What is gathered for one m-line while its attributes are read. Only m is copied to the result
// for each section; the rest serves to choose sections and fill in the chosen ones' values.
struct mediaSection {
  sdpMedia m;
  transportLines transport;
  // SDP's default when a section has no direction attribute.
  std::string direction = "sendrecv";
  std::map<int, sdpFormat> formats;
  std::map<int, std::vector<std::string>> feedback;
  std::vector<std::string> feedbackAll;  // "a=rtcp-fb:* ..."
  std::optional<int> sctpPort;
  std::optional<std::size_t> maxMessageSize;
  bool hasMid = false;
  bool bundleOnly = false;  // port 0 yet offered: on the BUNDLE group's transport only (max-bundle)
};

// Decimal digits only: a sign, a space or an empty text gives nullopt. Checking max after each
// digit stops the value before it can overflow, given the small limits used here: "70000" with max
// 65535 passes 7, 70, 700 and 7000, then fails at 70000.
std::optional<unsigned long long> number(std::string_view s, unsigned long long max) {
  if (s.empty() || s.size() > 20) return std::nullopt;
  unsigned long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > max) return std::nullopt;
  }
  return v;
}

// SDP's token characters (RFC 4566), which mids and algorithm names are made of.
bool isToken(std::string_view s) {
  if (s.empty() || s.size() > kMaxTokenBytes) return false;
  for (char c : s) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && std::string_view("!#$%&'*+-.^_`{|}~").find(c) == std::string_view::npos) return false;
  }
  return true;
}

// ICE's characters: letters, digits, '+' and '/'.
// A transport protocol: tokens joined by '/' ("UDP/TLS/RTP/SAVPF").
bool isProto(std::string_view s) {
  for (const auto& piece : split(s, '/'))
    if (!isToken(piece)) return false;
  return true;
}

bool isIceText(std::string_view s) {
  if (s.empty() || s.size() > kMaxTokenBytes) return false;
  for (char c : s) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && c != '+' && c != '/') return false;
  }
  return true;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "AB:CD:..." of 32 bytes, returned in upper case; empty when malformed.
std::string sha256Fingerprint(std::string_view v) {
  // 32 pairs of hex digits and the 31 colons between them make 95 characters.
  if (v.size() != 32 * 3 - 1) return {};
  std::string out(v);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // With pairs at 0-1, 3-4 and so on, the colons fall at 2, 5, 8: the indexes that leave 2 when
    // divided by 3.
    if (i % 3 == 2) {
      if (out[i] != ':') return {};
    } else {
      if (!isHex(out[i])) return {};
      if (out[i] >= 'a') out[i] = static_cast<char>(out[i] - 'a' + 'A');
    }
  }
  return out;
}

// "102 rest" → 102 and "rest".
std::optional<std::pair<int, std::string_view>> payloadTypeAndRest(std::string_view value) {
  auto space = value.find(' ');
  // Without a space, substr takes the whole value, so "96" gives 96 and an empty rest. Payload
  // types have seven bits, hence 127.
  auto pt = number(value.substr(0, space), 127);
  if (!pt) return std::nullopt;
  std::string_view rest = space == std::string_view::npos ? std::string_view() : trimSpace(value.substr(space + 1));
  return std::make_pair(static_cast<int>(*pt), rest);
}

// Printable text only: a line with control bytes is refused whole, so nothing written back can break a line.
bool isPlainLine(std::string_view line) {
  // Read as unsigned, so that UTF-8 bytes from 0x80 up are not negative and mistaken for control
  // bytes.
  for (unsigned char c : line)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

// The attributes that may stand at either level. An error text, or empty.
std::string readTransportAttribute(std::string_view name, std::string_view value, transportLines& t) {
  if (name == "ice-ufrag") {
    if (!isIceText(value)) return "bad ice-ufrag";
    t.ufrag = value;
  } else if (name == "ice-pwd") {
    if (!isIceText(value)) return "bad ice-pwd";
    t.pwd = value;
  } else if (name == "fingerprint") {
    auto space = value.find(' ');
    if (space == std::string_view::npos) return "bad fingerprint";
    // An offer may list several fingerprints. One with another algorithm neither fails the offer
    // nor overwrites a sha-256 value already read.
    if (!equalFold(value.substr(0, space), "sha-256")) {
      t.otherHash = true;
      return {};
    }
    t.fingerprint = sha256Fingerprint(trimSpace(value.substr(space + 1)));
    if (t.fingerprint.empty()) return "bad fingerprint";
  } else if (name == "setup") {
    if (value != "actpass" && value != "active" && value != "passive") return "bad setup";
    t.setup = value;
  } else if (name == "candidate") {
    if (t.candidates.size() < kMaxCandidates) t.candidates.push_back(value);
  }
  return {};
}

// Needs a kind, a port, a protocol and at least one format. Kind, protocol and formats are checked
// as tokens here because the answer writes them back.
std::string readMediaLine(std::string_view value, mediaSection& s) {
  auto f = fields(value);
  if (f.size() < 4) return "bad m-line";
  s.m.kind = f[0];
  // The port may carry a count, as in "9/2"; only the part before the slash is read.
  auto port = number(f[1].substr(0, f[1].find('/')), 65535);
  if (!port || !isToken(f[0]) || !isProto(f[2])) return "bad m-line";
  s.m.port = static_cast<int>(*port);
  s.m.proto = f[2];
  for (std::size_t i = 3; i < f.size(); ++i) {
    if (!isToken(f[i])) return "bad m-line";
    s.m.formats.push_back(f[i]);
  }
  return {};
}

std::string readMediaAttribute(std::string_view name, std::string_view value, mediaSection& s) {
  if (name == "mid") {
    if (!isToken(value) || value.size() > 32) return "bad mid";
    s.m.mid = value;
    s.hasMid = true;
  } else if (name == "bundle-only") {
    s.bundleOnly = true;
  } else if (name == "sendrecv" || name == "recvonly" || name == "sendonly" || name == "inactive") {
    s.direction = name;
  } else if (name == "rtpmap" || name == "fmtp") {
    auto entry = payloadTypeAndRest(value);
    if (!entry) return {};  // not ours to judge: a format we will not pick
    // Creates the entry on first use, so rtpmap and fmtp may come in either order and still meet
    // in one format.
    auto& format = s.formats[entry->first];
    (name == "rtpmap" ? format.rtpmap : format.fmtp) = entry->second;
  } else if (name == "rtcp-fb") {
    // Feedback for "*" applies to whichever format is chosen later, so it is kept apart from the
    // lists by payload type.
    if (startsWith(value, "* ")) {
      s.feedbackAll.emplace_back(trimSpace(value.substr(2)));
    } else if (auto entry = payloadTypeAndRest(value)) {
      s.feedback[entry->first].emplace_back(entry->second);
    }
  } else if (name == "sctp-port") {
    auto port = number(value, 65535);
    if (!port || *port == 0) return "bad sctp-port";
    s.sctpPort = static_cast<int>(*port);
  } else if (name == "max-message-size") {
    // Zero is accepted here, unlike for sctp-port, because it has a meaning of its own: no limit.
    auto size = number(value, 0xFFFFFFFFull);
    if (!size) return "bad max-message-size";
    s.maxMessageSize = static_cast<std::size_t>(*size);
  } else {
    // Names not handled above may still be transport attributes; one that is unknown there too
    // gives no error and is ignored.
    return readTransportAttribute(name, value, s.transport);
  }
  return {};
}

// The payload types of an m-line's format list, in its order.
std::vector<int> payloadOrder(const sdpMedia& m) {
  std::vector<int> order;
  // Formats that are not payload numbers, such as "webrtc-datachannel", are left out.
  for (const auto& f : m.formats)
    if (auto pt = number(f, 127)) order.push_back(static_cast<int>(*pt));
  return order;
}

// Port 0 normally means the section is turned off, but with bundle-only it means the section
// exists only on the group's transport.
bool offered(const mediaSection& s) { return s.m.port != 0 || s.bundleOnly; }

// Directions are the offerer's view, and the answer only sends, so the offerer has to be
// receiving. The protocol is matched by part, so "UDP/TLS/RTP/SAVPF" fits.
bool receivesVideo(const mediaSection& s) {
  return s.m.kind == "video" && offered(s) && contains(s.m.proto, "RTP/SAVPF") &&
         (s.direction == "recvonly" || s.direction == "sendrecv");
}

bool carriesDataChannels(const mediaSection& s) {
  return s.m.kind == "application" && offered(s) && contains(s.m.proto, "DTLS/SCTP") &&
         s.m.formats.size() == 1 && s.m.formats[0] == "webrtc-datachannel";
}

}  // namespace

Result<sdpOffer> parseOffer(std::string_view sdp) {
  if (sdp.size() > sdpMaxOfferBytes) return fail<sdpOffer>(Error("offer too large"));
  transportLines session;
  std::vector<std::string> bundle;
  std::vector<mediaSection> sections;
  bool first = true;
  while (!sdp.empty()) {
    auto end = sdp.find('\n');
    std::string_view line = sdp.substr(0, end);
    // At the last line without a newline end is npos, and end + 1 would wrap to 0 and read the
    // same text again; emptying sdp ends the loop instead.
    sdp = end == std::string_view::npos ? std::string_view() : sdp.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > sdpMaxLineBytes) return fail<sdpOffer>(Error("offer line too long"));
    if (line.empty()) continue;
    if (line.size() < 2 || line[1] != '=' || !isPlainLine(line)) return fail<sdpOffer>(Error("not an SDP offer"));
    char type = line[0];
    std::string_view value = line.substr(2);
    if (first) {
      // Blank lines are skipped before this test, so v=0 must be the first line with content.
      if (line != "v=0") return fail<sdpOffer>(Error("not an SDP offer"));
      first = false;
      continue;
    }
    // From here on attributes belong to this section, until the next m-line.
    if (type == 'm') {
      if (sections.size() == sdpMaxMediaLines) return fail<sdpOffer>(Error("too many m-lines"));
      sections.emplace_back();
      if (auto e = readMediaLine(value, sections.back()); !e.empty()) return fail<sdpOffer>(Error(e));
      continue;
    }
    // Other line types (o=, s=, t=, c= and so on) have passed the format check but are not used.
    if (type != 'a') continue;
    auto colon = value.find(':');
    std::string_view name = value.substr(0, colon);
    std::string_view attr = colon == std::string_view::npos ? std::string_view() : trimSpace(value.substr(colon + 1));
    std::string e;
    if (!sections.empty()) {
      e = readMediaAttribute(name, attr, sections.back());
    } else if (name == "group" && (attr == "BUNDLE" || startsWith(attr, "BUNDLE "))) {
      // Drops the six letters of "BUNDLE". A bare "BUNDLE" leaves the list empty, which is then
      // treated like having no group.
      bundle = fields(attr.substr(6));
    } else {
      e = readTransportAttribute(name, attr, session);
    }
    if (!e.empty()) return fail<sdpOffer>(Error(e));
  }
  if (first) return fail<sdpOffer>(Error("not an SDP offer"));

  sdpOffer out;
  out.bundle = bundle;
  std::set<std::string> mids;
  for (const auto& s : sections) {
    // Only sections that gave a mid are compared, so several without one don't clash.
    if (s.hasMid && !mids.insert(s.m.mid).second) return fail<sdpOffer>(Error("duplicate mid"));
    out.media.push_back(s.m);
  }
  for (const auto& mid : bundle)
    if (!mids.count(mid)) return fail<sdpOffer>(Error("BUNDLE names an unknown mid"));
  auto bundled = [&](const mediaSection& s) {
    for (const auto& mid : bundle)
      if (s.hasMid && mid == s.m.mid) return true;
    return false;
  };

  // One transport carries everything we accept: the BUNDLE group's, or (no group) the video's alone.
  for (std::size_t i = 0; i < sections.size() && out.videoIndex < 0; ++i) {
    const auto& s = sections[i];
    // With a group, a video outside it is passed over, since its transport would not be the one
    // the answer uses.
    if (!receivesVideo(s) || (!bundle.empty() && !bundled(s))) continue;
    int pt = chooseH264(payloadOrder(s.m), s.formats);
    if (pt < 0) continue;
    out.videoIndex = static_cast<int>(i);
    out.videoMid = s.m.mid;
    out.h264Pt = pt;
    // at() finds its entry because chooseH264 returns only payload types that are in this map.
    out.h264Fmtp = s.formats.at(pt).fmtp;
    out.h264Feedback = s.feedbackAll;
    if (auto fb = s.feedback.find(pt); fb != s.feedback.end())
      out.h264Feedback.insert(out.h264Feedback.end(), fb->second.begin(), fb->second.end());
  }
  if (out.videoIndex < 0) return fail<sdpOffer>(Error("no usable H.264 video"));
  // Data channels are taken only within a group: without one they would need a second transport
  // beside the video's.
  for (std::size_t i = 0; i < sections.size() && out.dataIndex < 0 && !bundle.empty(); ++i) {
    const auto& s = sections[i];
    if (!carriesDataChannels(s) || !bundled(s)) continue;
    out.dataIndex = static_cast<int>(i);
    out.dataMid = s.m.mid;
    if (s.sctpPort) out.sctpPort = *s.sctpPort;
    if (s.maxMessageSize) out.maxMessageSize = *s.maxMessageSize;
  }

  // The index is valid, as a missing video has already returned. With a group, the section named
  // first supplies the transport: for "BUNDLE 0 1" that is mid 0, even when the video is mid 1.
  const mediaSection* tagged = &sections[static_cast<std::size_t>(out.videoIndex)];
  if (!bundle.empty())
    for (const auto& s : sections)
      if (s.hasMid && s.m.mid == bundle.front()) tagged = &s;
  const transportLines& t = tagged->transport;
  // The section's value wins over the session's, decided separately for each attribute, so a
  // section that has only its own setup still uses the session's credentials.
  out.iceUfrag = !t.ufrag.empty() ? t.ufrag : session.ufrag;
  out.icePwd = !t.pwd.empty() ? t.pwd : session.pwd;
  if (out.iceUfrag.empty() || out.icePwd.empty()) return fail<sdpOffer>(Error("no ICE credentials"));
  out.fingerprint = !t.fingerprint.empty() ? t.fingerprint : session.fingerprint;
  if (out.fingerprint.empty()) return fail<sdpOffer>(Error("no sha-256 fingerprint"));
  // With setup given at neither level, "actpass" leaves the choice of role to the answer.
  out.setup = !t.setup.empty() ? t.setup : !session.setup.empty() ? session.setup : "actpass";

  // Only the bundled transport's candidates, component 1 (RTCP is multiplexed): the others are for
  // transports the answer does not take.
  const transportLines* sources[] = {&session, &t};
  for (const transportLines* source : sources) {
    for (std::string_view text : source->candidates) {
      if (out.candidates.size() == kMaxCandidates) break;
      // Puts back the attribute name that was cut off when the line was split. A candidate that
      // doesn't parse is skipped and the offer stays valid.
      auto c = iceCandidate::parse(std::string("candidate:").append(text));
      if (c && c->component == 1) out.candidates.push_back(*c);
    }
  }
  return {std::move(out), {}};
}

}  // namespace host::webrtc
