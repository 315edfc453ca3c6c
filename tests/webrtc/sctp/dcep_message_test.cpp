/*
 * Checks the messages that open and acknowledge a data channel, written by dcepOpenMessage and
 * dcepAckMessage and read by parseDcep. An open message is a 12-byte header followed by the label
 * and the protocol, whose lengths the header gives. The parser takes a message only if these
 * lengths account for its bytes exactly, and gives an empty result otherwise.
 */
#include "webrtc/sctp/dcep_message.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace host::webrtc {
namespace {

using namespace std::string_literals;

// What a browser sends for createDataChannel("desk") with the defaults: reliable, ordered, priority 256.
const std::string kBrowserOpen = "\x03\x00\x01\x00\x00\x00\x00\x00\x00\x04\x00\x00"s + "desk";

// In the header, bytes 2 and 3 are the priority (0x0100 = 256), 4 to 7 the reliability, 8 and 9
// the label length (4) and 10 and 11 the protocol length (0).
TEST(DcepMessage, ReadsABrowsersOpen) {
  auto m = parseDcep(kBrowserOpen);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->type, dcepType::open);
  EXPECT_EQ(m->open.channelType, dcepChannelType::reliable);
  EXPECT_FALSE(m->open.unordered());
  EXPECT_EQ(m->open.priority, 256);
  EXPECT_EQ(m->open.label, "desk");
  EXPECT_EQ(m->open.protocol, "");
}

TEST(DcepMessage, OpenRoundTripsEveryChannelType) {
  struct Case {
    dcepChannelType type;
    std::uint32_t reliability;
    std::string label, protocol;
    bool unordered;
  };
  // The values reach the edges of their fields: a reliability with all bits set, a label of 300
  // that needs both length bytes, and zero bytes inside the text, which must not end it.
  const Case cases[] = {
      {dcepChannelType::reliable, 0, "", "", false},
      {dcepChannelType::reliableUnordered, 0, "input", "", true},
      {dcepChannelType::partialRexmit, 3, "lossy", "json", false},
      {dcepChannelType::partialRexmitUnordered, 0xffffffff, "\xe6\xa1\x8c\xe9\x9d\xa2", "p", true},
      {dcepChannelType::partialTimed, 1500, std::string(300, 'l'), std::string(70, 'p'), false},
      {dcepChannelType::partialTimedUnordered, 1, "a\0b"s, "\0"s, true},
  };
  for (const auto& c : cases) {
    dcepOpen open{c.type, 0x1234, c.reliability, c.label, c.protocol};
    auto bytes = dcepOpenMessage(open);
    EXPECT_EQ(bytes.size(), 12 + c.label.size() + c.protocol.size());
    auto back = parseDcep(bytes);
    ASSERT_TRUE(back) << c.label;
    EXPECT_EQ(back->type, dcepType::open);
    EXPECT_EQ(back->open, open) << c.label;
    EXPECT_EQ(back->open.unordered(), c.unordered) << c.label;
  }
}

TEST(DcepMessage, AckIsOneByte) {
  EXPECT_EQ(dcepAckMessage(), "\x02");
  auto m = parseDcep(dcepAckMessage());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->type, dcepType::ack);
}

TEST(DcepMessage, RefusesMalformedMessages) {
  struct Case {
    const char* why;
    std::string bytes;
  };
  // The cuts fall just short: 11 bytes of a 12-byte header, then three letters of a four-letter
  // label. The lengths 0xffff and 2 add up to 65537, more than 16 bits hold.
  const Case cases[] = {
      {"empty", ""},
      {"unknown type", "\x01"s},
      {"header cut short", kBrowserOpen.substr(0, 11)},
      {"label longer than the bytes", kBrowserOpen.substr(0, 15)},
      {"bytes past label and protocol", kBrowserOpen + "x"},
      {"protocol length past the end", "\x03\x00\x00\x00\x00\x00\x00\x00\x00\x04\x00\x02"s + "desk"},
      {"label length far past the end", "\x03\x00\x00\x00\x00\x00\x00\x00\xff\xff\x00\x02"s + "ab"},
      {"unknown channel type", "\x03\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"s},
      {"unordered bit on an unknown type", "\x03\x83\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"s},
  };
  for (const auto& c : cases) EXPECT_FALSE(parseDcep(c.bytes)) << c.why;
}

TEST(DcepMessage, OverlongLabelIsCutToWhatTheLengthFieldHolds) {
  dcepOpen open;
  // The text must be cut along with its length. Writing 70000 into 16 bits would give 4464, and
  // the parser would refuse the message for the bytes left over.
  open.label = std::string(70000, 'x');
  auto back = parseDcep(dcepOpenMessage(open));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->open.label.size(), 0xffffu);
}

}  // namespace
}  // namespace host::webrtc
