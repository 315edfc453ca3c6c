#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "base/strings.h"
#include "rtc_fixture.h"

namespace host::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The lines of the SDP section that starts with "m=<kind>".
std::vector<std::string> section(const std::string& sdp, const std::string& kind) {
  std::vector<std::string> out;
  bool in = false;
  for (std::string line : split(sdp, '\n', false)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (startsWith(line, "m=")) in = startsWith(line, "m=" + kind + " ");
    if (in) out.push_back(line);
  }
  return out;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& re) {
  for (const auto& l : lines)
    if (std::regex_search(l, std::regex(re))) return true;
  return false;
}

size_t entries(const char* dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}
size_t threadCount() { return entries("/proc/self/task"); }
size_t fdCount() { return entries("/proc/self/fd"); }

class answerTest : public rtcTest {};

// Two usable H.264 formats, the preferred profile second: the answer must take 102, not the first.
const Json kTwoFormats = {
    {"codecs",
     {{{"pt", 100}, {"fmtp", "level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42001f"}},
      {{"pt", 102}, {"fmtp", "level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f"}}}}};

TEST_F(answerTest, AnswerSendsTheOfferedFormatAndConnectsWithItsDataChannel) {
  auto p = phone(kTwoFormats);
  ASSERT_TRUE(p);
  std::string offer = offerOf(*p);
  ASSERT_FALSE(offer.empty());
  eventLog log;
  auto got = stack_->answer(offer, localIce(), log.events());
  ASSERT_FALSE(got.err) << got.err.text();
  ASSERT_TRUE(got.conn);

  auto video = section(got.answerSdp, "video");
  ASSERT_FALSE(video.empty()) << got.answerSdp;
  EXPECT_TRUE(hasLine(video, "^m=video [1-9][0-9]* UDP/TLS/RTP/SAVPF 102$")) << got.answerSdp;
  EXPECT_TRUE(hasLine(video, "^a=sendonly$"));
  EXPECT_TRUE(hasLine(video, "^a=rtpmap:102 H264/90000$"));
  EXPECT_TRUE(hasLine(video, "^a=fmtp:102 .*packetization-mode=1"));
  EXPECT_TRUE(hasLine(video, "^a=fmtp:102 .*profile-level-id=42e01f"));
  const char* onceOnly = "^a=fmtp:102 (?!.*level-asymmetry-allowed.*level-asymmetry-allowed).*level-asymmetry-allowed=1";
  EXPECT_TRUE(hasLine(video, onceOnly));
  EXPECT_FALSE(hasLine(video, "^a=rtpmap:100 "));
  EXPECT_TRUE(hasLine(video, "^a=ssrc:[0-9]+ "));
  EXPECT_TRUE(hasLine(video, "^a=candidate:.* 10\\.77\\.0\\.[12] [0-9]+ typ host"));
  // The stream id the phone groups the track by.
  EXPECT_TRUE(hasLine(video, "^a=ssrc:[0-9]+ msid:hb ")) << got.answerSdp;
  EXPECT_TRUE(hasLine(section(got.answerSdp, "application"), "^m=application [0-9]+ UDP/DTLS/SCTP webrtc-datachannel"));

  p->send({{"t", "answer"}, {"sdp", got.answerSdp}});
  EXPECT_TRUE(log.waitUntil(15s, [&] { return !log.states.empty() && log.states.back() == "connected"; }));
  ASSERT_TRUE(p->waitFor("open", 10s)) << "the data channel did not open";
  p->send({{"t", "send"}, {"data", "{\"t\":\"ping\"}"}});
  p->send({{"t", "send"}, {"data", "bin\u00e9"}, {"binary", true}});
  EXPECT_TRUE(log.waitUntil(5s, [&] { return log.data.size() >= 2; }));
  {
    // And the other way: text and binary from the host.
    EXPECT_FALSE(got.conn->sendData("{\"t\":\"pong\"}", false));
    EXPECT_FALSE(got.conn->sendData(std::string("\0\xff", 2), true));
    auto text = p->waitFor("message", 5s), binary = p->waitFor("message", 5s);
    ASSERT_TRUE(text && binary);
    EXPECT_EQ(text->value("data", ""), "{\"t\":\"pong\"}");
    EXPECT_EQ(binary->value("binary", ""), "00ff");
  }
  got.conn->close();
  std::lock_guard lock(log.mu);
  EXPECT_EQ(log.data, (std::vector<std::string>{"{\"t\":\"ping\"}", "bin\u00e9"}));
  EXPECT_EQ(std::count(log.states.begin(), log.states.end(), "connected"), 1);
  EXPECT_EQ(log.states.back(), "closed");
}

TEST_F(answerTest, UnansweredStunServerHoldsTheAnswerAtMostTheGatheringLimit) {
  int sock = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  inet_pton(AF_INET, kNamespaceHostA, &addr.sin_addr);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  webrtc::rtcIceSettings ice;
  ice.stunUrls = {"stun:" + std::string(kNamespaceHostA) + ":" + std::to_string(ntohs(addr.sin_port)),
                  "stun:" + std::string(kNamespaceHostB) + ":3478"};  // only the first is asked

  auto p = phone();
  ASSERT_TRUE(p);
  std::string offer = offerOf(*p);
  ASSERT_FALSE(offer.empty());
  auto timedAnswer = [&](std::chrono::milliseconds limit) {
    ice.gatherLimit = limit;
    eventLog log;
    auto start = Clock::now();
    auto got = stack_->answer(offer, ice, log.events());
    auto took = Clock::now() - start;
    EXPECT_FALSE(got.err) << got.err.text();
    EXPECT_TRUE(hasLine(section(got.answerSdp, "video"), "^a=candidate:.* typ host"));
    if (got.conn) got.conn->close();
    return took;
  };
  // Behaviours, not speed goals, so the bounds are generous. A silent server is given up on after about 2 s,
  // within the usual 4 s limit; a shorter limit cuts the wait. Both include the offer/answer steps, so under
  // load they grow alike; the difference is the cut wait.
  auto usual = timedAnswer(4000ms);
  EXPECT_GE(usual, 1500ms);
  EXPECT_LE(usual, 5500ms);
  auto cut = timedAnswer(500ms);
  EXPECT_GE(cut, 450ms);
  EXPECT_LE(cut, usual - 700ms);
  char buf[1500];
  EXPECT_GT(recv(sock, buf, sizeof buf, MSG_DONTWAIT), 0) << "no STUN request reached the server";
  ::close(sock);
}

TEST_F(answerTest, BadOfferFailsWithoutQuotingItOrLeavingAnythingOpen) {
  // A first good answer/close, so that the stack's process-wide threads (and its certificate) exist before counting.
  auto p = phone();
  ASSERT_TRUE(p);
  std::string offer = offerOf(*p);
  eventLog warm;
  auto first = stack_->answer(offer, localIce(), warm.events());
  ASSERT_FALSE(first.err);
  first.conn->close();
  std::this_thread::sleep_for(200ms);

  const size_t threads = threadCount(), fds = fdCount();
  const std::string noH264 = std::regex_replace(offer, std::regex("H264/90000"), "VP8/90000");
  for (const std::string& bad : {std::string("secret garbage"), std::string("v=0\r\nsecret\r\n"), noH264}) {
    eventLog log;
    auto got = stack_->answer(bad, localIce(), log.events());
    EXPECT_TRUE(got.err);
    EXPECT_FALSE(got.conn);
    EXPECT_TRUE(got.answerSdp.empty());
    EXPECT_EQ(got.err.text().find("secret"), std::string::npos) << got.err.text();
    EXPECT_EQ(got.err.text().find("a=fingerprint"), std::string::npos) << got.err.text();
  }
  // Threads that end may take a moment under load; a leak never does.
  EXPECT_TRUE(eventually(5s, [&] { return threadCount() == threads && fdCount() == fds; }))
      << threadCount() << " threads against " << threads << ", " << fdCount() << " descriptors against " << fds;
}

TEST_F(answerTest, TwentyAnswerCloseCyclesLeaveNoThreadOrDescriptor) {
  auto p = phone();
  ASSERT_TRUE(p);
  std::string offer = offerOf(*p);
  ASSERT_FALSE(offer.empty());
  size_t threads = 0, fds = 0;
  for (int i = 1; i <= 20; ++i) {
    eventLog log;
    auto got = stack_->answer(offer, localIce(), log.events());
    ASSERT_FALSE(got.err) << "cycle " << i << ": " << got.err.text();
    got.conn->writeSample(std::string("\0\0\0\1\x09\xf0", 6), 33ms);
    got.conn->close();
    got.conn->close();  // idempotent
    if (i == 1) {
      std::this_thread::sleep_for(200ms);
      threads = threadCount();
      fds = fdCount();
    }
  }
  std::this_thread::sleep_for(200ms);
  // Threads that end may take a moment under load; a leak never does.
  EXPECT_TRUE(eventually(5s, [&] { return threadCount() == threads && fdCount() == fds; }))
      << threadCount() << " threads against " << threads << ", " << fdCount() << " descriptors against " << fds;
}

TEST_F(answerTest, ConnectedCyclesLeaveNoThreadOrDescriptor) {
  // A hundred negotiate/connect/message/close rounds with one phone that starts over each time: DTLS, SRTP,
  // SCTP and a data channel each round, alternately ended by the host and by the phone. werift goes without a
  // word (no close_notify, its SCTP abort never leaves): the host sees it as gone once its consent checks go
  // unanswered, made short here.
  webrtc::rtcIceSettings ice = localIce();
  ice.disconnectedAfter = 1000ms;
  ice.keepAlive = 250ms;
  auto p = phone();
  ASSERT_TRUE(p);
  std::string offer = offerOf(*p);
  size_t threads = 0, fds = 0;
  for (int i = 1; i <= 100; ++i) {
    SCOPED_TRACE("cycle " + std::to_string(i));
    ASSERT_FALSE(offer.empty());
    eventLog log;
    auto got = stack_->answer(offer, ice, log.events());
    ASSERT_FALSE(got.err) << got.err.text();
    p->send({{"t", "answer"}, {"sdp", got.answerSdp}});
    ASSERT_TRUE(p->waitFor("open", 15s));
    p->send({{"t", "send"}, {"data", "x"}});
    ASSERT_TRUE(log.waitUntil(5s, [&] { return !log.data.empty(); }));
    const bool phoneEnds = i % 2 == 0;
    if (phoneEnds) {
      p->send({{"t", "renew"}});
      EXPECT_TRUE(log.waitUntil(10s, [&] { return log.states.back() == "disconnected"; })) << "the phone's leaving was not seen";
      got.conn->close();
    } else {
      got.conn->close();
      p->send({{"t", "renew"}});
    }
    {
      std::lock_guard lock(log.mu);
      EXPECT_EQ(std::count(log.states.begin(), log.states.end(), "connected"), 1);
      EXPECT_EQ(log.states.back(), "closed");
    }
    offer = offerOf(*p);
    if (i == 1) {
      std::this_thread::sleep_for(300ms);
      threads = threadCount();
      fds = fdCount();
    }
  }
  EXPECT_TRUE(eventually(5s, [&] { return threadCount() == threads && fdCount() == fds; }))
      << threadCount() << " threads against " << threads << ", " << fdCount() << " descriptors against " << fds;
}

}  // namespace
}  // namespace host::test
