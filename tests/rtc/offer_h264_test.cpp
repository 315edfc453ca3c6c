/*
 * Builds small SDP offers in memory and checks which H.264 payload type and profile pickOfferH264
 * takes from them, or that it reports an error. A table covers the choice between formats and the
 * offers that hold no usable one, and a second test feeds in text that is not a proper offer.
 */
#include "webrtc/gst/offer_h264.h"

#include <gtest/gtest.h>

#include <string>

namespace host::webrtc::gst {
namespace {

// An offer with an audio section first and the given video lines after it.
std::string offerWith(const std::string& videoLines) {
  // The audio section brings its own m= and rtpmap lines, so the picker has to find the video
  // section rather than read the first one. With empty videoLines the offer has no video section
  // at all.
  return "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
         "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=rtpmap:111 opus/48000/2\r\n" +
         videoLines + "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=sctp-port:5000\r\n";
}

struct pickCase {
  const char* name;
  std::string video;  // the video section's lines
  int pt;             // -1: an error
  const char* profile;
};

TEST(OfferH264, PicksTheFormatTheAnswerSendsWith) {
  // In the first case 96 is VP8, 97 has mode 1 but profile 42001f, and 98 has 42e01f but mode 0;
  // 99 alone has both, so it wins from last place. In the third, 102 is listed first on the m=
  // line although its rtpmap comes second, and its 42C01F is expected back in lower case.
  const pickCase cases[] = {
      {"preferred profile after others",
       "m=video 9 UDP/TLS/RTP/SAVPF 96 97 98 99\r\n"
       "a=rtpmap:96 VP8/90000\r\n"
       "a=rtpmap:97 H264/90000\r\na=fmtp:97 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42001f\r\n"
       "a=rtpmap:98 H264/90000\r\na=fmtp:98 level-asymmetry-allowed=1;packetization-mode=0;profile-level-id=42e01f\r\n"
       "a=rtpmap:99 H264/90000\r\na=fmtp:99 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f\r\n",
       99, "42e01f"},
      {"no preferred profile: the first with packetization-mode 1",
       "m=video 9 UDP/TLS/RTP/SAVPF 100 102\r\n"
       "a=rtpmap:100 H264/90000\r\na=fmtp:100 packetization-mode=1;profile-level-id=640c1f\r\n"
       "a=rtpmap:102 H264/90000\r\na=fmtp:102 packetization-mode=1;profile-level-id=42001f\r\n",
       100, "640c1f"},
      {"m= line order wins over rtpmap order, names in any case",
       "m=video 9 UDP/TLS/RTP/SAVPF 102 100\r\n"
       "a=rtpmap:100 h264/90000\r\na=fmtp:100 Packetization-Mode=1;profile-level-id=4D001F\r\n"
       "a=rtpmap:102 H264/90000\r\na=fmtp:102 packetization-mode=1; profile-level-id=42C01F\r\n",
       102, "42c01f"},
      {"only packetization-mode 0",
       "m=video 9 UDP/TLS/RTP/SAVPF 98\r\na=rtpmap:98 H264/90000\r\n"
       "a=fmtp:98 packetization-mode=0;profile-level-id=42e01f\r\n",
       -1, ""},
      {"H.264 at another clock rate", "m=video 9 UDP/TLS/RTP/SAVPF 98\r\na=rtpmap:98 H264/48000\r\n"
       "a=fmtp:98 packetization-mode=1\r\n", -1, ""},
      {"no fmtp", "m=video 9 UDP/TLS/RTP/SAVPF 98\r\na=rtpmap:98 H264/90000\r\n", -1, ""},
      {"rejected video section (port 0)",
       "m=video 0 UDP/TLS/RTP/SAVPF 99\r\na=rtpmap:99 H264/90000\r\na=fmtp:99 packetization-mode=1\r\n", -1, ""},
      {"no video section", "", -1, ""},
      {"payload type out of range",
       "m=video 9 UDP/TLS/RTP/SAVPF 300\r\na=rtpmap:300 H264/90000\r\na=fmtp:300 packetization-mode=1\r\n", -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = pickOfferH264(offerWith(c.video));
    // An error case ends here, so its profile is not compared.
    if (c.pt < 0) {
      EXPECT_TRUE(got.err);
      continue;
    }
    ASSERT_FALSE(got.err) << got.err.text();
    EXPECT_EQ(got.value.payloadType, c.pt);
    EXPECT_EQ(got.value.profileLevelId, c.profile);
  }
}

TEST(OfferH264, GarbageIsAnErrorThatDoesNotQuoteIt) {
  // In the third text m=video follows 5000 other characters on the same line, so it does not start
  // a section.
  const std::string garbage[] = {"", "hello there", std::string(5000, 'x') + "m=video", "\r\n\r\n=\r\nm=\r\n"};
  for (const auto& text : garbage) {
    auto got = pickOfferH264(text);
    ASSERT_TRUE(got.err);
    EXPECT_EQ(got.err.text().find("hello"), std::string::npos);
    // The bound also catches a message that carries the 5000-character input along.
    EXPECT_LT(got.err.text().size(), 100u);
  }
}

}  // namespace
}  // namespace host::webrtc::gst
