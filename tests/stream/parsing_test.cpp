#include <gtest/gtest.h>

#include <optional>

#include "base/buffered_reader.h"
#include "core/foreground.h"
#include "stream/device_msgs.h"
#include "stream/ime.h"
#include "stream/ws_message.h"

namespace host {
namespace {

TEST(ParseIME, ShownFlagOrAnInputFieldWithAType) {
  const std::string attr = "  mCurrentTextBoxAttribute:\n    inputType=0x";
  struct Case {
    std::string report;
    bool on;
  } cases[] = {
      {"mInputShown=true\n", true},
      {"mInputShown=false\n", false},
      {"mInputShown=false\n" + attr + "0 imeOptions=0x0\n", false},
      {"mInputShown=true\n" + attr + "0 imeOptions=0x0\n", true},
      {"mInputShown=false\n" + attr + "a1 imeOptions=0x6\n", true},
      {"mInputShown=false\n" + attr + "1\r\n", true},
      {"mInputShown=false\n  mCurrentTextBoxAttribute: null\n", false},
      // The input type must start within 120 bytes of the attribute's name.
      {"mCurrentTextBoxAttribute:" + std::string(94, ' ') + "inputType=0x1", true},
      {"mCurrentTextBoxAttribute:" + std::string(95, ' ') + "inputType=0x1", false},
      {"mCurrentTextBoxAttribute:\ninputType=0x", false},
  };
  // The two padded cases sit on either side of the limit: the name with its colon is 25 bytes, so
  // 94 spaces put inputType at offset 119, which counts, and 95 put it at 120, which does not.
  for (const auto& c : cases) EXPECT_EQ(parseIME(c.report), c.on) << c.report;
}

TEST(ParseFgPkg, FocusLineThenFocusedAppThenNothing) {
  struct Case {
    std::string report, pkg;
  } cases[] = {
      {"  mCurrentFocus=Window{3c1 u0 com.example.game/com.example.game.Main}\n", "com.example.game"},
      {"mCurrentFocus=Window{1 u0 StatusBar}\n  mFocusedApp=ActivityRecord{9 u0 com.android.launcher3/.Launcher t4}\n",
       "com.android.launcher3"},
      {"mCurrentFocus=Window{1 u0 StatusBar}\nmFocusedApp=null\n", ""},
      {"mCurrentFocus=Window{1 u0 nodot/x}\r\n", ""},
      {"mCurrentFocus=/com.a.b\n", ""},
      {"nothing here", ""},
  };
  // A name without a dot (nodot/x) and an empty one before the slash (/com.a.b) both give an empty
  // result.
  for (const auto& c : cases) EXPECT_EQ(parseFgPkg(c.report), c.pkg) << c.report;
}

TEST(WsMessage, DecodesMembersWithoutRegardToCaseAndRefusesWrongTypes) {
  auto m = decodeWsMessage(R"({"t":"d","P":-1,"x":0.5,"y":1,"ids":[3,3,100],"extra":{"a":1}})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->t, "d");
  EXPECT_EQ(m->p, -1);
  EXPECT_DOUBLE_EQ(m->x, 0.5);
  EXPECT_DOUBLE_EQ(m->y, 1.0);
  EXPECT_EQ(m->ids, (std::vector<int>{3, 3, 100}));
  // This is 2^53 + 1, the first whole number a double cannot hold: had n passed through one, it
  // would come back as 9007199254740992.
  auto a = decodeWsMessage(R"({"t":"a","n":9007199254740993})");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->n, 9007199254740993);
  // Whole numbers must fit their member: 4294967296 is 2^32, too large for an int id, and
  // 18446744073709551615 is 2^64 - 1, above the signed 64-bit maximum.
  for (const char* bad : {"not json", "[1,2]", R"({"t":1})", R"({"t":"d","p":1.5})", R"({"t":"d","x":"1"})",
                          R"({"t":"d","ids":[1.5]})", R"({"t":"d","ids":3})", R"({"t":"d","ids":[4294967296]})",
                          R"({"t":"a","n":18446744073709551615})"})
    EXPECT_FALSE(decodeWsMessage(bad)) << bad;
  auto empty = decodeWsMessage("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->t, "");
}

// The phone's acknowledgement read in its one fixed form; every other text is left to the JSON reader, and
// what the fixed form accepts the JSON reader reads alike.
TEST(WsMessage, PlainAcknowledgementsAreReadWithoutTheJsonReader) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> n;
  } cases[] = {
      {R"({"t":"a","n":0})", 0},
      {R"({"t":"a","n":123456789})", 123456789},
      {R"({"t":"a","n":999999999999999999})", 999999999999999999},
      {R"({"t":"a","n":-9223372036854775808})", std::nullopt},  // 19 digits: the JSON reader's
      {R"({"t":"a","n":-5})", -5},
      {R"({"t":"a","n":1234567890123456789})", std::nullopt},
      {R"({"t":"a","n":012})", std::nullopt},
      {R"({"t":"a","n":1.5})", std::nullopt},
      {R"({"t":"a","n":})", std::nullopt},
      {R"({"t":"a","n":12} )", std::nullopt},
      {R"({ "t":"a","n":12})", std::nullopt},
      {R"({"n":12,"t":"a"})", std::nullopt},
      {R"({"t":"kf"})", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readPlainAck(c.text), c.n) << c.text;
    if (c.n) {
      auto full = decodeWsMessage(c.text);
      ASSERT_TRUE(full) << c.text;
      EXPECT_EQ(full->n, *c.n) << c.text;
    }
  }
}

TEST(WsMessage, FifteenKeyNames) {
  std::pair<const char*, int> table[] = {{"back", 4},   {"home", 3},    {"menu", 187}, {"volup", 24},
                                         {"voldown", 25}, {"mute", 164}, {"enter", 66}, {"bksp", 67},
                                         {"fdel", 112}, {"left", 21},   {"right", 22}, {"up", 19},
                                         {"down", 20},  {"tab", 61},    {"esc", 111}};
  for (const auto& [name, code] : table) EXPECT_EQ(keyCodeFor(name), code) << name;
  for (const char* unknown : {"f1", "MENU", "", "power"}) EXPECT_FALSE(keyCodeFor(unknown)) << unknown;
}

// A source that hands out a fixed byte string in small pieces.
BufferedReader::Source bytesSource(std::string data, size_t piece = 3) {
  // Shared, not captured by value, so that copies of the returned source go on from the same
  // position.
  auto state = std::make_shared<std::pair<std::string, size_t>>(std::move(data), 0);
  return [state, piece](char* buf, size_t n) -> Result<size_t> {
    // The smallest of the room asked for, the piece and what is left. Once the data is used up
    // this is 0 with no error, which is how the source tells its end.
    size_t take = std::min({n, piece, state->first.size() - state->second});
    std::memcpy(buf, state->first.data() + state->second, take);
    state->second += take;
    return {take, {}};
  };
}

std::vector<std::string> clipboards(const std::string& stream) {
  BufferedReader in(bytesSource(stream), 4096);
  std::vector<std::string> seen;
  readDeviceMessages(in, [&](const std::string& t) { seen.push_back(t); });
  return seen;
}

TEST(DeviceMessages, ClipboardsAcknowledgementsAndUhidUntilSomethingElse) {
  // The explicit lengths keep the zero bytes, which would otherwise end the literal. A clipboard
  // is type 0, a four-byte big-endian length and the text; in pieces of 3 bytes even this head is
  // split.
  std::string clip = std::string("\x00\x00\x00\x00\x05", 5) + "hello";
  std::string empty("\x00\x00\x00\x00\x00", 5);
  std::string ack = std::string("\x01", 1) + std::string(8, '\x07');
  std::string uhid = std::string("\x02\x00\x01\x00\x03", 5) + "abc";
  EXPECT_EQ(clipboards(clip + ack + uhid + empty + clip), (std::vector<std::string>{"hello", "", "hello"}));
  // An unknown type ends the reading; what follows is not read.
  EXPECT_EQ(clipboards(clip + std::string("\x05", 1) + clip), (std::vector<std::string>{"hello"}));
  // A clipboard above 1 MiB ends it too; exactly 1 MiB is read.
  std::string big(1048576, 'z');
  std::string atLimit = std::string("\x00\x00\x10\x00\x00", 5) + big;
  std::string over = std::string("\x00\x00\x10\x00\x01", 5) + big + "z";
  auto seen = clipboards(atLimit + over + clip);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].size(), 1048576u);
  EXPECT_EQ(clipboards(clip.substr(0, 7)), std::vector<std::string>{}) << "a cut message is not reported";
}

TEST(BufferedReaderTest, ExactReadsAcrossPiecesAndLargeReads) {
  std::string data;
  for (int i = 0; i < 5000; ++i) data += char(i * 7);
  BufferedReader in(bytesSource(data, 1000), 64);
  // 10 + 4000 + 990 uses up the 5000 bytes exactly, and b is far larger than the reader's 64-byte
  // buffer. The read into d then starts at the very end.
  std::string a(10, '\0'), b(4000, '\0'), c(990, '\0'), d(1, '\0');
  ASSERT_FALSE(in.readFull(a.data(), a.size()));
  ASSERT_FALSE(in.readFull(b.data(), b.size()));
  ASSERT_FALSE(in.readFull(c.data(), c.size()));
  EXPECT_EQ(a + b + c, data);
  Error end = in.readFull(d.data(), 1);
  EXPECT_EQ(end.text(), "EOF");
  // Only three of the four bytes exist: an end inside a read is told apart from an end before its
  // first byte.
  BufferedReader partial(bytesSource("abc"), 64);
  std::string four(4, '\0');
  EXPECT_EQ(partial.readFull(four.data(), 4).text(), "unexpected EOF");
}

}  // namespace
}  // namespace host
