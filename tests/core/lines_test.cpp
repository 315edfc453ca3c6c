/*
 * Feeds forEachLine from a stream that hands out its text in pieces, and compares the lines seen.
 * The results must not depend on where a piece ends, and the two LongLine modes differ in what
 * follows an overlong line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lines.h"
#include "support/piece_stream.h"

namespace host {
namespace {

using test::PieceStream;

TEST(ForEachLine, LongLinesEndTheReadingOrAreSkipped) {
  // A line of exactly maxOutputLine bytes is still delivered; one byte more makes it too long.
  const std::string longest(maxOutputLine, 'a');
  const std::string tooLong(maxOutputLine + 1, 'b');
  // The second long run has no line feed before the tail, so both form one overlong line and the
  // tail is not delivered either.
  const std::string output = "first\r\n" + longest + "\n" + tooLong + "\nafter\n" + tooLong + "tail without end";
  struct Case {
    LongLine mode;
    std::vector<std::string> lines;
  } cases[] = {
      {LongLine::Ends, {"first", longest}},
      {LongLine::Skipped, {"first", longest, "after"}},
  };
  for (const auto& c : cases) {
    for (size_t piece : {size_t(1), size_t(4096), size_t(70000), output.size()}) {
      if (piece == 1 && c.mode == LongLine::Skipped) piece = 3;  // a byte at a time is slow and adds nothing
      PieceStream stream(output, piece);
      std::vector<std::string> seen;
      forEachLine(stream, [&](std::string_view line) { seen.emplace_back(line); }, c.mode);
      EXPECT_EQ(seen, c.lines) << "pieces of " << piece << (c.mode == LongLine::Ends ? ", ends" : ", skipped");
    }
  }
}

TEST(ForEachLine, LastLineWithoutLineFeedCounts) {
  PieceStream stream("one\ntwo", 4096);
  std::vector<std::string> seen;
  forEachLine(stream, [&](std::string_view line) { seen.emplace_back(line); }, LongLine::Skipped);
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
}  // namespace host
