/*
 * Tests joining the pieces of a message until the last one arrives, separately for each stream.
 * The assembler is built with a size limit; a message that grows past it is dropped as a whole, up
 * to and including its last piece, and counted once. The tests feed pieces through add, mostly by
 * way of assemble, and look at heldBytes and dropped to see what stays behind.
 */
#include "webrtc/sctp/message_assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host::webrtc {
namespace {

struct Piece {
  std::uint16_t stream;
  std::string bytes;
  bool last;
};

// Feeds pieces (PPID = stream + 100, so a mix-up shows) and gives "stream:ppid:bytes" of each message given.
std::vector<std::string> assemble(messageAssembler& a, const std::vector<Piece>& pieces) {
  std::vector<std::string> out;
  for (const auto& p : pieces)
    if (auto m = a.add(p.stream, p.stream + 100u, p.bytes, p.last))
      out.push_back(std::to_string(m->stream) + ":" + std::to_string(m->ppid) + ":" + m->data);
  return out;
}

TEST(MessageAssembler, JoinsPiecesStreamByStream) {
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<std::string> messages;
  };
  // Messages come out in the order of their last pieces, not of their first. An empty last piece
  // still completes a message, and 6 + 4 bytes just fit the limit of 10.
  const Case cases[] = {
      {"whole", {{1, "abc", true}}, {"1:101:abc"}},
      {"three pieces", {{1, "ab", false}, {1, "cd", false}, {1, "e", true}}, {"1:101:abcde"}},
      {"empty last piece", {{2, "xy", false}, {2, "", true}}, {"2:102:xy"}},
      {"two streams interleaved",
       {{1, "a", false}, {3, "X", false}, {1, "b", true}, {3, "Y", true}},
       {"1:101:ab", "3:103:XY"}},
      {"one after another", {{1, "a", false}, {1, "b", true}, {1, "c", true}}, {"1:101:ab", "1:101:c"}},
      {"exactly the limit",
       {{1, std::string(6, 'q'), false}, {1, std::string(4, 'q'), true}},
       {"1:101:" + std::string(10, 'q')}},
  };
  for (const auto& c : cases) {
    messageAssembler a(10);
    EXPECT_EQ(assemble(a, c.pieces), c.messages) << c.name;
    EXPECT_EQ(a.heldBytes(), 0u) << c.name;
    EXPECT_EQ(a.dropped(), 0u) << c.name;
  }
}

TEST(MessageAssembler, DropsAMessagePastTheLimitWholeAndKeepsTheNext) {
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
  };
  // The third case passes the limit at 8 + 4 = 12 bytes. Its last piece would fit by itself, but
  // must not come out as a message of its own.
  const Case cases[] = {
      {"in one piece", {{1, std::string(11, 'z'), true}}},
      {"over in its last piece", {{1, std::string(10, 'z'), false}, {1, "z", true}}},
      {"over early, more after", {{1, std::string(8, 'z'), false}, {1, "zzzz", false}, {1, "zzzz", true}}},
  };
  for (const auto& c : cases) {
    messageAssembler a(10);
    auto pieces = c.pieces;
    // Sent on the same stream, so it arrives only if the last piece of the dropped message ended
    // the dropping.
    pieces.push_back({1, "next", true});
    EXPECT_EQ(assemble(a, pieces), std::vector<std::string>{"1:101:next"}) << c.name;
    EXPECT_EQ(a.dropped(), 1u) << c.name;
  }
}

TEST(MessageAssembler, HoldsNothingOfAnOversizedMessageWhileItStillComes) {
  messageAssembler a(10);
  a.add(1, 101, "12345678", false);
  // This makes 16 bytes against a limit of 10, so the 8 already held are let go at once, not when
  // the message ends.
  a.add(1, 101, "12345678", false);
  EXPECT_EQ(a.heldBytes(), 0u);
  // None of these is a last piece, so the message is still the same one and nothing of it may be
  // collected anew.
  for (int i = 0; i < 100; ++i) a.add(1, 101, "12345678", false);
  EXPECT_EQ(a.heldBytes(), 0u);
}

TEST(MessageAssembler, AbortForgetsThePartOfThatStreamOnly) {
  messageAssembler a(10);
  a.add(1, 101, "lost", false);
  a.add(2, 102, "kept", false);
  a.abort(1);
  // Stream 1 starts over without "lost", while stream 2 completes the part it held.
  EXPECT_EQ(assemble(a, {{1, "new", true}, {2, "!", true}}), (std::vector<std::string>{"1:101:new", "2:102:kept!"}));
}

}  // namespace
}  // namespace host::webrtc
