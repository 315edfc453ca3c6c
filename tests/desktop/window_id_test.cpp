/*
 * Checks that a window id is read strictly, and that ids which are malformed or match no window
 * resolve to 0.
 */
#include <gtest/gtest.h>

#include "desktop/window_target.h"

namespace host::desktop {
namespace {

TEST(WindowId, ParsesOnlyWFollowedByAnUnsigned64BitDecimal) {
  struct Case {
    const char* id;
    std::optional<WindowHandle> want;
  };
  // Signs, spaces, hex and trailing letters are in the table because lenient number parsers accept
  // them.
  const Case cases[] = {
      {"w12345", 12345},
      {"w0", 0},
      {"w18446744073709551615", 18446744073709551615ull},
      {"w18446744073709551616", std::nullopt},  // one past the largest
      {"", std::nullopt},
      {"w", std::nullopt},
      {"12", std::nullopt},
      {"x1", std::nullopt},
      {"W1", std::nullopt},
      {"w12a", std::nullopt},
      {"w+1", std::nullopt},
      {"w-1", std::nullopt},
      {"w 1", std::nullopt},
      {"w0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseWindowId(c.id), c.want) << c.id;
}

// w0 parses, yet 0 is the null handle; w99999999999 parses too, but no window has it.
TEST(WindowId, MalformedOrNullIdsNameNoWindow) {
  for (const char* id : {"", "w", "w0", "x1", "w12a", "w99999999999"}) EXPECT_EQ(targetHwnd(id), 0u) << id;
}

}  // namespace
}  // namespace host::desktop
