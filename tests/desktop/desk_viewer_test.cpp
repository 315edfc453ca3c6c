/*
 * Checks the JSON messages exchanged with a desktop viewer and the rules around them: decoding
 * what arrives, which types a view-only viewer may send, the exact reply texts, and when a
 * clipboard reading is pushed. Apart from ClipWatch, which remembers the last reading and so needs
 * its steps in order, these are plain calls from input to result.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/clip_watch.h"
#include "desktop/desk_message.h"
#include "desktop/desk_replies.h"

namespace host::desktop {
namespace {

TEST(DeskViewerMessages, DecodesEveryMemberAndDropsWrongTypesWhole) {
  // The value of n is 2^53 + 1, which a double cannot hold: read through one it would end in 992,
  // not 993. It must therefore be parsed as an integer. The unknown member "extra" is skipped,
  // nested content included.
  auto full = decodeDeskMessage(
      R"({"t":"combo","sdp":"v=0","n":9007199254740993,"x":0.25,"y":-3,"b":"paste","d":-120,"k":"a",)"
      R"("keys":["ctrl","v"],"text":"剪貼簿","extra":{"ignored":[1]}})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->t, "combo");
  EXPECT_EQ(full->sdp, "v=0");
  EXPECT_EQ(full->n, 9007199254740993);
  EXPECT_EQ(full->x, 0.25);
  EXPECT_EQ(full->y, -3);
  EXPECT_EQ(full->b, "paste");
  EXPECT_EQ(full->d, -120);
  EXPECT_EQ(full->k, "a");
  EXPECT_EQ(full->keys, (std::vector<std::string>{"ctrl", "v"}));
  EXPECT_EQ(full->text, "剪貼簿");

  // A null member counts as absent and keeps its default, unlike a member of the wrong type.
  auto empty = decodeDeskMessage(R"({"t":"ping","x":null,"keys":null})");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->x, 0);
  EXPECT_TRUE(empty->keys.empty());

  // One bad member refuses the whole message, so a caller never acts on a half-filled one. The
  // wheel deltas here are each one step outside the 32-bit range.
  const char* refused[] = {
      "",                              // not JSON
      "[]",                            // not an object
      R"("ping")",                     // a bare string
      R"({"t":1})",                    // type not text
      R"({"t":"mm","x":"0.5"})",       // number as text
      R"({"t":"a","n":1.5})",          // acknowledgement not whole
      R"({"t":"wheel","d":2147483648})",  // delta beyond 32 bits
      R"({"t":"wheel","d":-2147483649})",
      R"({"t":"combo","keys":"ctrl"})",   // keys not a list
      R"({"t":"combo","keys":["ctrl",1]})",
      R"({"t":"kd","k":true})",
      R"({"t":"clip_set","text":["x"]})",
      R"({"t":"md","b":5})",
      R"({"t":"ping"} trailing)",
  };
  for (const char* text : refused) EXPECT_FALSE(decodeDeskMessage(text)) << text;
  // The lowest 32-bit value is still accepted, one above the refused -2147483649.
  auto edge = decodeDeskMessage(R"({"t":"wheel","d":-2147483648})");
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->d, -2147483648);
}

// The rule is a list of what is allowed: of these types only the acknowledgement, "kf",
// "rtc-offer" and "ping" pass. Matching is exact, so "PING", "a " with its trailing space and the
// empty type are refused.
TEST(DeskViewerMessages, ViewOnlyPhonesOnlyWatch) {
  struct {
    const char* type;
    bool allowed;
  } cases[] = {{"a", true},       {"kf", true},        {"rtc-offer", true}, {"ping", true},  {"q", false},
               {"swenc", false},  {"mm", false},       {"md", false},       {"mu", false},   {"wheel", false},
               {"mrel", false},   {"rdown", false},    {"rup", false},      {"kd", false},   {"ku", false},
               {"text", false},   {"combo", false},    {"clip_get", false}, {"clip_set", false},
               {"gotarget", false}, {"", false},       {"PING", false},     {"a ", false}};
  for (const auto& c : cases) EXPECT_EQ(viewOnlyAllows(c.type), c.allowed) << c.type;
}

TEST(DeskViewerMessages, RepliesAreExactTexts) {
  struct {
    std::string got, want;
  } cases[] = {
      {deskHelloMsg(1280, 720), R"({"t":"hello","video":true,"inj":true,"desk":true,"sw":1280,"sh":720})"},
      {deskFailedHelloMsg("下載 \"ffmpeg\" 失敗\n"), R"({"t":"hello","video":false,"err":"下載 \"ffmpeg\" 失敗\n"})"},
      {deskPrepMsg(0), R"({"t":"prep","pct":0})"},
      {deskPrepMsg(57), R"({"t":"prep","pct":57})"},
      {deskWarnMsg(""), R"({"msg":"","t":"warn"})"},
      {deskWarnMsg("a<b>&"), R"({"msg":"a\u003cb\u003e\u0026","t":"warn"})"},
      {deskClipMsg("x"), R"({"t":"clip","text":"x"})"},
      {deskClipMsg("line\n\"q\""), R"({"t":"clip","text":"line\n\"q\""})"},
      {deskToastMsg("讀不到畫面"), R"({"t":"toast","text":"讀不到畫面"})"},
      {std::string(deskPong), R"({"t":"pong"})"},
      {std::string(deskVideoEnded), R"({"t":"err","msg":"video"})"},
      {std::string(deskLockedOn), R"({"t":"locked","on":true})"},
      {std::string(deskLockedOff), R"({"t":"locked","on":false})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  // Twelve characters: a terminating zero must not be counted in, or it would be sent along.
  EXPECT_EQ(deskPong.size(), 12u);
}

TEST(DeskViewerMessages, ClipboardChangesArePushedOnceWhenUsable) {
  // The limit is exclusive: a reading of exactly ClipWatch::limit units of 'x' is too big, one
  // fewer is sent.
  const std::string big(ClipWatch::limit, 'x'), justUnder(ClipWatch::limit - 1, 'y');
  // One viewer's readings in order, and what each sends.
  struct {
    std::string reading;
    std::optional<std::string> sent;
  } steps[] = {
      {"start", std::nullopt},  // what was there when the viewer came is not sent
      {"one", "one"},
      {"one", std::nullopt},    // unchanged
      {"", std::nullopt},       // emptied: nothing to send, but remembered
      {"one", "one"},           // so the old text counts as a change again
      {big, std::nullopt},      // too big: remembered, never sent
      {big, std::nullopt},
      {justUnder, justUnder},
      {"two", "two"},
  };
  ClipWatch watch("start");
  // One watch runs through all steps, since each result depends on the reading before it. A
  // reading that is not sent still replaces the remembered one, which is why "one" goes out again
  // after the empty reading.
  for (size_t i = 0; i < std::size(steps); ++i) EXPECT_EQ(watch.change(steps[i].reading), steps[i].sent) << "step " << i;
}

}  // namespace
}  // namespace host::desktop
