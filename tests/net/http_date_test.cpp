/*
 * Checks httpDate and parseHttpDate against each other on fixed pairs of epoch seconds and text,
 * and that the parser refuses text that strays from that one layout.
 */
#include <gtest/gtest.h>

#include "net/http_date.h"

namespace host::net {
namespace {

TEST(HttpDate, WritesAndReadsTheImfForm) {
  struct Case {
    std::int64_t t;
    const char* text;
  } cases[] = {
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
      {4102444799, "Thu, 31 Dec 2099 23:59:59 GMT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(httpDate(c.t), c.text);
    EXPECT_EQ(parseHttpDate(c.text), c.t) << c.text;
  }
}

TEST(HttpDate, RejectsOtherForms) {
  // Besides the empty text and two older layouts, each case spoils a single field: the zone, the
  // month or the hour (28).
  for (const char* text : {"", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994",
                           "Sun, 06 Nov 1994 08:49:37 UTC", "Sun, 06 Xyz 1994 08:49:37 GMT",
                           "Sun, 06 Nov 1994 28:49:37 GMT"})
    EXPECT_FALSE(parseHttpDate(text)) << text;
}

}  // namespace
}  // namespace host::net
