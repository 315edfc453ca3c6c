/*
 * Feeds parseOffer real browser offers and small hand-built ones, and checks what it picks and
 * what it refuses. The browser fixtures test the extracted transport values and the chosen H.264
 * format. The hand-built offers are put together by offerWith from the session constants and the
 * sections made by video and kData, whose mids must agree with the BUNDLE line for an offer to be
 * accepted. The same parts serve the tests of section choice, of the size limits and of malformed
 * input, where one edit at a time is made to an offer known to parse.
 */
#include "webrtc/sdp/sdp_offer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "offer_fixtures.h"

namespace host::webrtc {
namespace {

using sdpFixtures::sdpLines;

// One browser's offer with the values expected from it. The cases are filled by position, so the
// order of the neighbouring strings in the fmtp line matters.
struct browserCase {
  const char* name;
  std::string offer;
  int pt;
  std::string fmtp, videoMid, dataMid, ufrag, setup;
  std::size_t maxMessageSize;
  // Compared as a whole list, so order and number count; an empty list means the offer parses
  // although no candidate is usable.
  std::vector<std::string> candidates;  // ip:port of the usable ones
  std::size_t media;
};

TEST(SdpOffer, BrowserOffersGiveTheTransportAndTheH264Choice) {
  // The raw Chromium fixture appears twice, once through sdpLines and once as it stands with LF
  // line ends, and both must give the same result.
  const browserCase cases[] = {
      {"chromium, mDNS host names (none usable)", sdpLines(sdpFixtures::chromiumMdns), 108,
       "level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f", "0", "1", "AiX+", "actpass", 262144,
       {}, 2},
      {"chromium, raw addresses: the bundled section's candidates only", sdpLines(sdpFixtures::chromiumRaw), 108,
       "level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f", "0", "1", "y/n5", "actpass", 262144,
       {"192.0.2.2:33101", "[fd00::2]:54617"}, 2},
      {"chromium with LF lines", std::string(sdpFixtures::chromiumRaw), 108,
       "level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f", "0", "1", "y/n5", "actpass", 262144,
       {"192.0.2.2:33101", "[fd00::2]:54617"}, 2},
      {"firefox: session fingerprint, TCP and component 2 skipped", sdpLines(sdpFixtures::firefoxLike), 126,
       "profile-level-id=42e01f;level-asymmetry-allowed=1;packetization-mode=1", "0", "1", "7c1e4f2a", "actpass",
       1073741823, {"192.0.2.7:51234"}, 2},
      {"safari: High listed first, constrained baseline chosen", sdpLines(sdpFixtures::safariLike), 98,
       "level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f", "0", "1", "Qk3v", "actpass", 262144,
       {"198.51.100.20:61234"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parseOffer(c.offer);
    ASSERT_FALSE(got.err) << got.err.text();
    const sdpOffer& o = got.value;
    EXPECT_EQ(o.h264Pt, c.pt);
    EXPECT_EQ(o.h264Fmtp, c.fmtp);
    EXPECT_EQ(o.videoMid, c.videoMid);
    EXPECT_EQ(o.dataMid, c.dataMid);
    EXPECT_EQ(o.iceUfrag, c.ufrag);
    // 22 characters is the shortest password ICE allows.
    EXPECT_GE(o.icePwd.size(), 22u);
    // A SHA-256 fingerprint has 32 bytes: 64 hex digits and 31 colons make 95 characters.
    EXPECT_EQ(o.fingerprint.size(), 95u);
    EXPECT_EQ(o.setup, c.setup);
    EXPECT_EQ(o.sctpPort, 5000);
    EXPECT_EQ(o.maxMessageSize, c.maxMessageSize);
    EXPECT_EQ(o.bundle, (std::vector<std::string>{"0", "1"}));
    // Asserted because entries 0 and 1 are read next.
    ASSERT_EQ(o.media.size(), c.media);
    EXPECT_EQ(o.media[0].kind, "video");
    EXPECT_EQ(o.media[1].kind, "application");
    EXPECT_EQ(o.media[1].formats, std::vector<std::string>{"webrtc-datachannel"});
    std::vector<std::string> addrs;
    for (const auto& cand : o.candidates) addrs.push_back(cand.addr.text());
    EXPECT_EQ(addrs, c.candidates);
    // Feedback of the chosen format as offered; goog-remb and transport-cc are there but never answered.
    EXPECT_NE(std::find(o.h264Feedback.begin(), o.h264Feedback.end(), "nack pli"), o.h264Feedback.end());
  }
}

TEST(SdpOffer, FingerprintIsUpperCaseWhateverTheOfferWrote) {
  std::string offer = sdpLines(sdpFixtures::chromiumRaw);
  // 22 is the length of "a=fingerprint:sha-256 " with its space, so at points to the first hex
  // digit.
  auto at = offer.find("a=fingerprint:sha-256 ") + 22;
  for (std::size_t i = at; i < at + 95; ++i) offer[i] = static_cast<char>(std::tolower(offer[i]));
  // Done after the digits are lowered, since both searches look for the lower-case algorithm name.
  // The new name has the same length.
  offer.replace(offer.find("a=fingerprint:sha-256"), 21, "a=fingerprint:SHA-256");
  auto got = parseOffer(offer);
  ASSERT_FALSE(got.err) << got.err.text();
  // The first two bytes hold letters in both pairs, so digits left in lower case would show.
  EXPECT_EQ(got.value.fingerprint.substr(0, 6), "6D:E5:");
}

// A small offer: session lines, then the given m-sections.
std::string offerWith(const std::string& session, const std::string& media) {
  // Session text has to be complete lines ending in CRLF, as the media text follows it directly.
  return "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n" + session + media;
}

// The BUNDLE line has to stay first, because other session texts are made by cutting off
// everything up to the first CRLF. The ufrag of 4 and the password of 22 characters are the
// shortest ICE allows.
const std::string kSession =
    "a=group:BUNDLE v d\r\na=ice-ufrag:abcd\r\na=ice-pwd:0123456789abcdefghijkl\r\n"
    "a=fingerprint:sha-256 "
    "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF\r\n"
    "a=setup:actpass\r\n";
// Built from kSession while the program starts, which works because constants of one source file
// are initialised in the order they are defined.
const std::string kSessionVideoOnly = "a=group:BUNDLE v\r\n" + kSession.substr(kSession.find("\r\n") + 2);
const std::string kData = "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:d\r\na=sctp-port:5000\r\n";

// The offerer only receives, so the section is one we may send video in. The mid must be "v" to
// belong to the group of the session constants.
std::string video(const std::string& mid, const std::string& formats, const std::string& lines) {
  return "m=video 9 UDP/TLS/RTP/SAVPF " + formats + "\r\na=mid:" + mid + "\r\na=recvonly\r\n" + lines;
}
// Describes payload type 100, so it goes with an m-line that lists format 100.
const std::string kH264 = "a=rtpmap:100 H264/90000\r\na=fmtp:100 packetization-mode=1;profile-level-id=42e01f\r\n";

struct choiceCase {
  const char* name;
  std::string session, media;
  int pt;          // -1: refused
  // Counts all m-sections, so video after an audio section has index 1.
  int videoIndex;
  // Empty when no data section is taken, which does not make the offer an error.
  std::string dataMid;
};

// The profile cases show the ranking: 42e01f wins over an earlier 640c1f, 42e034 (the same profile
// at level 5.2, 0x34 = 52) also wins over it, and 42001f wins over 4d001f. With nothing better to
// go by, the first usable format on the m-line is taken. Packetization-mode 1 is needed
// throughout, so a 42e01f with mode 0 is passed over, and a missing fmtp means refusal because the
// mode then defaults to 0.
TEST(SdpOffer, WhichSectionsAndFormatIsTaken) {
  // Each early case lists the wanted format after a less wanted one, so taking simply the first
  // would fail. The "h264" and "Packetization-Mode" spellings check that letter case is ignored.
  const choiceCase cases[] = {
      {"preferred profile after others", kSession,
       video("v", "97 98 99",
             "a=rtpmap:97 H264/90000\r\na=fmtp:97 packetization-mode=1;profile-level-id=640c1f\r\n"
             "a=rtpmap:98 H264/90000\r\na=fmtp:98 packetization-mode=0;profile-level-id=42e01f\r\n"
             "a=rtpmap:99 H264/90000\r\na=fmtp:99 packetization-mode=1;profile-level-id=42e01f\r\n") + kData,
       99, 0, "d"},
      {"constrained baseline of another level before High", kSession,
       video("v", "97 98",
             "a=rtpmap:97 H264/90000\r\na=fmtp:97 packetization-mode=1;profile-level-id=640c1f\r\n"
             "a=rtpmap:98 h264/90000\r\na=fmtp:98 Packetization-Mode=1;profile-level-id=42E034\r\n") + kData,
       98, 0, "d"},
      {"baseline 42001f before High", kSession,
       video("v", "97 98",
             "a=rtpmap:97 H264/90000\r\na=fmtp:97 packetization-mode=1;profile-level-id=4d001f\r\n"
             "a=rtpmap:98 H264/90000\r\na=fmtp:98 packetization-mode=1;profile-level-id=42001f\r\n") + kData,
       98, 0, "d"},
      {"any packetization-mode 1 when nothing better", kSession,
       video("v", "97 98",
             "a=rtpmap:97 VP8/90000\r\na=rtpmap:98 H264/90000\r\na=fmtp:98 packetization-mode=1\r\n") + kData,
       98, 0, "d"},
      {"m-line order, not rtpmap order", kSession,
       video("v", "98 97",
             "a=rtpmap:97 H264/90000\r\na=fmtp:97 packetization-mode=1;profile-level-id=4d001f\r\n"
             "a=rtpmap:98 H264/90000\r\na=fmtp:98 packetization-mode=1;profile-level-id=640c1f\r\n") + kData,
       98, 0, "d"},
      {"audio first: video is the second section", kSession,
       "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:a\r\na=rtpmap:111 opus/48000/2\r\n" + video("v", "100", kH264) +
           kData,
       100, 1, "d"},
      {"sendonly video skipped for the next one", kSession,
       "m=video 9 UDP/TLS/RTP/SAVPF 100\r\na=mid:x\r\na=sendonly\r\n" + kH264 + video("v", "100", kH264) + kData, 100,
       1, "d"},
      {"rejected video (port 0) skipped", kSession,
       "m=video 0 UDP/TLS/RTP/SAVPF 100\r\na=mid:x\r\n" + kH264 + video("v", "100", kH264) + kData, 100, 1, "d"},
      {"no data section: video alone", kSessionVideoOnly, video("v", "100", kH264), 100, 0, ""},
      {"data outside the BUNDLE group is not taken", kSessionVideoOnly,
       video("v", "100", kH264) + kData, 100, 0, ""},
      {"no BUNDLE group: video only (data would need a transport of its own)",
       kSession.substr(kSession.find("\r\n") + 2), video("v", "100", kH264) + kData, 100, 0, ""},
      {"bundle-only data (port 0, max-bundle) rides the group's transport", kSession,
       video("v", "100", kH264) +
           "m=application 0 UDP/DTLS/SCTP webrtc-datachannel\r\na=bundle-only\r\na=mid:d\r\na=sctp-port:5000\r\n",
       100, 0, "d"},
      {"data refused by the offerer (port 0, not bundle-only)", kSession,
       video("v", "100", kH264) + "m=application 0 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:d\r\n", 100, 0, ""},
      {"media-level credentials without session ones",
       "a=group:BUNDLE v\r\n", video("v", "100", kH264 +
           "a=ice-ufrag:wxyz\r\na=ice-pwd:0123456789abcdefghijkl\r\na=fingerprint:sha-256 "
           "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF\r\n"),
       100, 0, ""},
      {"only packetization-mode 0", kSession,
       video("v", "100", "a=rtpmap:100 H264/90000\r\na=fmtp:100 packetization-mode=0\r\n") + kData, -1, -1, ""},
      {"H.264 at another clock rate", kSession,
       video("v", "100", "a=rtpmap:100 H264/48000\r\na=fmtp:100 packetization-mode=1\r\n") + kData, -1, -1, ""},
      {"no fmtp", kSession, video("v", "100", "a=rtpmap:100 H264/90000\r\n") + kData, -1, -1, ""},
      {"video only sendonly", kSession,
       "m=video 9 UDP/TLS/RTP/SAVPF 100\r\na=mid:v\r\na=sendonly\r\n" + kH264 + kData, -1, -1, ""},
      {"no video at all", kSession, kData, -1, -1, ""},
      {"video outside the BUNDLE group", kSession, video("w", "100", kH264) + kData, -1, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parseOffer(offerWith(c.session, c.media));
    // For a refused offer only the error is checked; the value is not looked at.
    if (c.pt < 0) {
      EXPECT_TRUE(got.err);
      continue;
    }
    ASSERT_FALSE(got.err) << got.err.text();
    EXPECT_EQ(got.value.h264Pt, c.pt);
    EXPECT_EQ(got.value.videoIndex, c.videoIndex);
    EXPECT_EQ(got.value.dataMid, c.dataMid);
    // Index and mid must agree: a negative index exactly when the mid is empty.
    EXPECT_EQ(got.value.dataIndex < 0, c.dataMid.empty());
  }
}

// A valid offer grown to exactly `size` bytes with attribute lines of about 4000 bytes.
std::string paddedOffer(std::size_t size) {
  std::string offer = offerWith(kSession, video("v", "100", kH264) + kData);
  while (offer.size() < size) {
    std::size_t left = size - offer.size();
    // The bound of 4005 keeps a remainder below 5 from arising: with 4006 bytes left, a line of
    // 4000 leaves 6, which is one more line with a single 'y'.
    std::size_t n = left > 4005 ? 4000 : left;  // the last line takes the rest: 5..4005 bytes
    offer += "a=x" + std::string(n - 5, 'y') + "\r\n";
  }
  return offer;
}

// Each limit is tried at its exact value, which must pass, and one step beyond, which must fail.
TEST(SdpOffer, SizeLimitsHoldAtTheirEdges) {
  std::string atLimit = paddedOffer(sdpMaxOfferBytes);
  // Makes sure the padding came out exact, or the next two checks would not be at the edge.
  ASSERT_EQ(atLimit.size(), sdpMaxOfferBytes);
  EXPECT_FALSE(parseOffer(atLimit).err);
  EXPECT_TRUE(parseOffer(atLimit + "a").err);

  std::string base = offerWith(kSession, video("v", "100", kH264) + kData);
  // The 3 bytes taken off are "a=x", so the line has exactly sdpMaxLineBytes; the refused one has
  // one 'y' more.
  std::string longest = "a=x" + std::string(sdpMaxLineBytes - 3, 'y');  // CR not counted
  EXPECT_FALSE(parseOffer(base + longest + "\r\n").err);
  EXPECT_TRUE(parseOffer(base + longest + "y\r\n").err);

  std::string many = offerWith(kSession, video("v", "100", kH264) + kData);
  // Starts at 2 because the base offer already has a video and a data section. The number in the
  // mid keeps the mids distinct, as a duplicate would be refused for another reason.
  for (std::size_t i = 2; i < sdpMaxMediaLines; ++i)
    many += "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:a" + std::to_string(i) + "\r\n";
  auto ok = parseOffer(many);
  ASSERT_FALSE(ok.err) << ok.err.text();
  EXPECT_EQ(ok.value.media.size(), sdpMaxMediaLines);
  EXPECT_TRUE(parseOffer(many + "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:last\r\n").err);
}

// Some inputs carry the word "secret" where the parser stumbles, so an error text that quotes the
// input would be caught.
TEST(SdpOffer, MalformedOffersAreRefusedWithoutQuotingThem) {
  std::string good = offerWith(kSession, video("v", "100", kH264) + kData);
  // Removes one whole line with its CRLF; the text given must be the start of that line.
  auto without = [&](std::string_view what) {
    std::string s = good;
    auto at = s.find(what);
    s.erase(at, s.find("\r\n", at) + 2 - at);
    return s;
  };
  // Changes the first match only. A text that does not occur makes replace throw
  // std::out_of_range, so a mistyped case cannot pass by testing the unchanged offer.
  auto replaced = [&](std::string_view what, std::string_view with) {
    std::string s = good;
    s.replace(s.find(what), what.size(), with);
    return s;
  };
  // Shows that the unedited offer parses, so a refusal of an edited one comes from the edit.
  ASSERT_FALSE(parseOffer(good).err);
  // The NUL case gives the length 9 explicitly, since a plain literal would end at the NUL and
  // leave the mid unchanged. The short fingerprint is matched together with the following a=setup,
  // because ":EE:FF" also occurs in the middle of the value; the edit leaves 31 bytes instead of
  // 32.
  struct badCase {
    const char* name;
    std::string offer;
  } cases[] = {
      {"empty", ""},
      {"not SDP", "hello there\r\n"},
      {"first line not v=0", replaced("v=0", "v=1")},
      {"a line without '='", good + "secret\r\n"},
      {"NUL inside a line", replaced("a=mid:v", std::string("a=mid:v\0x", 9))},
      {"CR inside a line", replaced("a=mid:v", "a=mid:v\rsecret")},
      {"no ufrag", without("a=ice-ufrag")},
      {"no pwd", without("a=ice-pwd")},
      {"ufrag of other characters", replaced("a=ice-ufrag:abcd", "a=ice-ufrag:ab;cd")},
      {"no fingerprint", without("a=fingerprint")},
      {"only a sha-1 fingerprint",
       replaced("a=fingerprint:sha-256 00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:"
                "AA:BB:CC:DD:EE:FF",
                "a=fingerprint:sha-1 00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33")},
      {"fingerprint too short", replaced(":EE:FF\r\na=setup", ":EE\r\na=setup")},
      {"fingerprint not hex", replaced("00:11:22", "0G:11:22")},
      {"setup of another value", replaced("a=setup:actpass", "a=setup:holdconn")},
      {"m-line without formats", replaced("m=video 9 UDP/TLS/RTP/SAVPF 100", "m=video 9 UDP/TLS/RTP/SAVPF")},
      {"m-line port out of range", replaced("m=video 9 ", "m=video 70000 ")},
      {"mid of other characters", replaced("a=mid:v", "a=mid:v\"x")},
      {"mid too long", replaced("a=mid:d", "a=mid:" + std::string(33, 'd'))},
      {"duplicate mid", replaced("a=mid:d", "a=mid:v")},
      {"BUNDLE names a missing mid", replaced("a=group:BUNDLE v d", "a=group:BUNDLE v d q")},
      {"sctp-port 0", replaced("a=sctp-port:5000", "a=sctp-port:0")},
      {"sctp-port not a number", replaced("a=sctp-port:5000", "a=sctp-port:50x0")},
      {"max-message-size too large", good + "a=max-message-size:99999999999\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parseOffer(c.offer);
    // Asserted because the error's text is examined next.
    ASSERT_TRUE(got.err);
    // A short bound on the message also keeps longer pieces of the offer out of it.
    EXPECT_LT(got.err.text().size(), 60u);
    EXPECT_EQ(got.err.text().find("secret"), std::string::npos);
  }
}

}  // namespace
}  // namespace host::webrtc
