/*
 * Checks the text of SDP answers line by line. Each test takes an offer fixture, runs it through
 * parseOffer, hands the result and the fixed values of ourParams to buildAnswer, and splits the
 * returned text with cut so that lines can be looked up per m-section. Sections are matched by
 * position with those of the offer, so their order is tested along with their content. The parse
 * has to succeed before an answer is built, hence the assertion on its error first.
 */
#include "webrtc/sdp/sdp_answer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "offer_fixtures.h"

namespace host::webrtc {
namespace {

using sdpFixtures::sdpLines;

// An answer cut into its session lines and one list of lines per m-section (CRLF removed).
struct answerText {
  std::vector<std::string> session;
  // Entry 0 of each list is the m-line that opened the section.
  std::vector<std::vector<std::string>> sections;
  // Goes false at the first line that ends in a bare LF or has no line end at all.
  bool crlfOnly = true;

  // Compares whole lines. The section index is not range-checked, so callers settle the number of
  // sections first.
  bool has(std::size_t section, const std::string& line) const {
    const auto& s = sections[section];
    return std::find(s.begin(), s.end(), line) != s.end();
  }
  std::size_t count(std::size_t section, const std::string& prefix) const {
    return std::count_if(sections[section].begin(), sections[section].end(),
                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
};

// Bare LF lines are split too and only noted in crlfOnly, so a wrong line end fails one
// expectation and the other checks still run.
answerText cut(const std::string& answer) {
  answerText out;
  std::size_t at = 0;
  while (at < answer.size()) {
    auto end = answer.find('\n', at);
    // The end == at test comes before answer[end - 1], which for a text starting with LF would
    // index before its first byte.
    if (end == std::string::npos || end == at || answer[end - 1] != '\r') {
      out.crlfOnly = false;
      if (end == std::string::npos) end = answer.size();
    }
    std::string line = answer.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    // Opening the section before the push puts the m-line in its own section; lines before the
    // first m-line go to the session.
    if (line.rfind("m=", 0) == 0) out.sections.emplace_back();
    (out.sections.empty() ? out.session : out.sections.back()).push_back(line);
  }
  return out;
}

// Fixed values that reappear literally in the expected lines, so a change here needs the same
// change there. setup keeps its default, which the tests expect to give "active" for an actpass
// offer.
sdpAnswerParams ourParams() {
  sdpAnswerParams p;
  p.ice = {"Lk9w", "q1w2e3r4t5y6u7i8o9p0a1s2"};
  p.fingerprint = "0F:1E:2D:3C:4B:5A:69:78:87:96:A5:B4:C3:D2:E1:F0:0F:1E:2D:3C:4B:5A:69:78:87:96:A5:B4:C3:D2:E1:F0";
  p.videoSsrc = 3735928559u;
  p.cname = "k3cname";
  p.sessionId = 8124523342716312345ull;
  iceCandidate host;
  host.foundation = "1";
  // ICE's formula for component 1: 126 * 2^24 + 65535 * 2^8 + 255 = 2130706431. The srflx value
  // uses type preference 100 in place of 126.
  host.priority = 2130706431;
  host.type = "host";
  host.addr = *netAddress::parse("2001:db8::5", 50101);
  iceCandidate srflx = host;
  srflx.foundation = "2";
  srflx.priority = 1694498815;
  srflx.type = "srflx";
  srflx.addr = *netAddress::parse("203.0.113.9", 61000);
  srflx.related = *netAddress::parse("192.168.1.20", 50100);
  p.candidates = {host, srflx};
  return p;
}

// The offer's own "a=fmtp:<pt> ..." text.
std::string offeredFmtp(const std::string& offer, int pt) {
  // The trailing space keeps payload type 9 from matching "a=fmtp:98 ".
  std::string key = "a=fmtp:" + std::to_string(pt) + " ";
  auto at = offer.find(key);
  return at == std::string::npos ? "" : offer.substr(at + key.size(), offer.find('\r', at) - at - key.size());
}

struct answerCase {
  const char* name;
  std::string offer;
  std::vector<std::string> mLines;  // what each answer m-line says, in the offer's order
  // Mids of the accepted sections only: "1 3" when sections 0 and 2 are rejected.
  std::string bundle;
  // Index among all m-sections, rejected ones included.
  int videoSection;
};

// A rejected section keeps its place and its format list with port 0, while the accepted video
// line is narrowed to the one chosen payload type.
TEST(SdpAnswer, MirrorsEachOfferedSectionAndAcceptsVideoAndData) {
  const answerCase cases[] = {
      {"chromium", sdpLines(sdpFixtures::chromiumMdns),
       {"m=video 9 UDP/TLS/RTP/SAVPF 108", "m=application 9 UDP/DTLS/SCTP webrtc-datachannel"}, "0 1", 0},
      {"firefox", sdpLines(sdpFixtures::firefoxLike),
       {"m=video 9 UDP/TLS/RTP/SAVPF 126", "m=application 9 UDP/DTLS/SCTP webrtc-datachannel"}, "0 1", 0},
      {"safari", sdpLines(sdpFixtures::safariLike),
       {"m=video 9 UDP/TLS/RTP/SAVPF 98", "m=application 9 UDP/DTLS/SCTP webrtc-datachannel"}, "0 1", 0},
      {"chromium: audio and a second video rejected in place", sdpLines(sdpFixtures::chromiumAudioTwoVideos),
       {"m=audio 0 UDP/TLS/RTP/SAVPF 111 63 9 0 8 13 110 126", "m=video 9 UDP/TLS/RTP/SAVPF 108",
        "m=video 0 UDP/TLS/RTP/SAVPF 96 97 98 99 100 101 35 36 37 38 102 103 104 107 108 109 114 115 116 117 39 40 41 "
        "42 43 44 45 46 47 48 118 119 120 49",
        "m=application 9 UDP/DTLS/SCTP webrtc-datachannel"},
       "1 3", 1},
  };
  const sdpAnswerParams p = ourParams();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto offer = parseOffer(c.offer);
    ASSERT_FALSE(offer.err) << offer.err.text();
    std::string text = buildAnswer(offer.value, p);
    answerText a = cut(text);
    EXPECT_TRUE(a.crlfOnly);
    // Asserted because the next lines index into the session.
    ASSERT_GE(a.session.size(), 4u);
    EXPECT_EQ(a.session[0], "v=0");
    EXPECT_EQ(a.session[1], "o=- 8124523342716312345 2 IN IP4 127.0.0.1");
    EXPECT_NE(std::find(a.session.begin(), a.session.end(), "a=group:BUNDLE " + c.bundle), a.session.end());
    // A full agent that gives every candidate at once; feedback only for key frames.
    for (const char* absent : {"a=ice-lite", "a=ice-options", "transport-cc", "goog-remb", "rtx/", "a=extmap"})
      EXPECT_EQ(text.find(absent), std::string::npos) << absent;

    // Stops here on a mismatch, since the loop indexes both lists with the same i.
    ASSERT_EQ(a.sections.size(), c.mLines.size());
    for (std::size_t i = 0; i < c.mLines.size(); ++i) {
      SCOPED_TRACE(c.mLines[i]);
      EXPECT_EQ(a.sections[i][0], c.mLines[i]);
      EXPECT_TRUE(a.has(i, "a=mid:" + offer.value.media[i].mid));
      const std::string& m = c.mLines[i];
      // Reads the two characters after the first space: "m=audio 0 UDP" gives "0 " (rejected),
      // "m=video 9 UDP" gives "9 ".
      bool accepted = m.substr(m.find(' ') + 1, 2) != "0 ";
      EXPECT_EQ(a.has(i, "a=inactive"), !accepted);
      if (!accepted) {
        EXPECT_EQ(a.count(i, "a=candidate:"), 0u);
        continue;
      }
      EXPECT_TRUE(a.has(i, "a=ice-ufrag:Lk9w"));
      EXPECT_TRUE(a.has(i, "a=ice-pwd:q1w2e3r4t5y6u7i8o9p0a1s2"));
      EXPECT_TRUE(a.has(i, "a=fingerprint:sha-256 " + p.fingerprint));
      EXPECT_TRUE(a.has(i, "a=setup:active"));
      EXPECT_TRUE(a.has(i, "a=candidate:1 1 udp 2130706431 2001:db8::5 50101 typ host"));
      EXPECT_TRUE(a.has(i, "a=candidate:2 1 udp 1694498815 203.0.113.9 61000 typ srflx raddr 192.168.1.20 rport 50100"));
      EXPECT_TRUE(a.has(i, "a=end-of-candidates"));
    }
    const std::size_t v = static_cast<std::size_t>(c.videoSection);
    const std::string pt = std::to_string(offer.value.h264Pt);
    // The expected fmtp is cut from the raw offer, not taken from the parsed result, so a
    // parameter altered by either parser or builder shows up.
    for (const std::string& line :
         {std::string("a=sendonly"), std::string("a=rtcp-mux"), "a=rtpmap:" + pt + " H264/90000",
          "a=fmtp:" + pt + " " + offeredFmtp(c.offer, offer.value.h264Pt), "a=rtcp-fb:" + pt + " nack pli",
          "a=rtcp-fb:" + pt + " ccm fir", std::string("a=ssrc:3735928559 cname:k3cname"),
          std::string("a=ssrc:3735928559 msid:hb video"), std::string("a=msid:hb video")})
      EXPECT_TRUE(a.has(v, line)) << line;
    // With both feedback lines found above, a count of 2 rules out further ones; a single rtpmap
    // rules out a second codec.
    EXPECT_EQ(a.count(v, "a=rtcp-fb:"), 2u);
    EXPECT_EQ(a.count(v, "a=rtpmap:"), 1u);
    // Data is the last section in each of these cases.
    const std::size_t d = a.sections.size() - 1;
    EXPECT_TRUE(a.has(d, "a=sctp-port:5000"));
    EXPECT_TRUE(a.has(d, "a=max-message-size:65536"));
  }
}

// Our preference decides only when the offer says actpass; a fixed offered role forces the
// opposite, even against a preference for the same role.
TEST(SdpAnswer, DtlsRoleIsTheOppositeOfTheOfferers) {
  const struct {
    const char* offered;
    const char* ours;
    const char* answered;
  } cases[] = {
      {"actpass", "active", "active"},
      {"actpass", "passive", "passive"},
      {"active", "active", "passive"},
      {"passive", "passive", "active"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.offered) + " with ours " + c.ours);
    std::string offer = sdpLines(sdpFixtures::chromiumRaw);
    // Searching on from at + 1 matters for the actpass cases, where the replacement equals the
    // searched text and would be found again forever.
    for (auto at = offer.find("a=setup:actpass"); at != std::string::npos; at = offer.find("a=setup:actpass", at + 1))
      offer.replace(at, 15, std::string("a=setup:") + c.offered);
    auto parsed = parseOffer(offer);
    ASSERT_FALSE(parsed.err) << parsed.err.text();
    sdpAnswerParams p = ourParams();
    p.setup = c.ours;
    answerText a = cut(buildAnswer(parsed.value, p));
    for (std::size_t i = 0; i < a.sections.size(); ++i) EXPECT_TRUE(a.has(i, std::string("a=setup:") + c.answered));
  }
}

TEST(SdpAnswer, VideoWithoutDataHasItsBundleAlone) {
  std::string offer = sdpLines(sdpFixtures::chromiumRaw);
  offer = offer.substr(0, offer.find("m=application"));
  // The group has to shrink with the removed section, because parseOffer refuses a BUNDLE that
  // names a missing mid.
  offer.replace(offer.find("a=group:BUNDLE 0 1"), 18, "a=group:BUNDLE 0");
  auto parsed = parseOffer(offer);
  ASSERT_FALSE(parsed.err) << parsed.err.text();
  answerText a = cut(buildAnswer(parsed.value, ourParams()));
  ASSERT_EQ(a.sections.size(), 1u);
  EXPECT_NE(std::find(a.session.begin(), a.session.end(), "a=group:BUNDLE 0"), a.session.end());
}

}  // namespace
}  // namespace host::webrtc
