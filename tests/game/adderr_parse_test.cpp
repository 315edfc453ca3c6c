/*
 * Checks the text scanner that finds error records in a saved Lua table, and the JSON report built
 * from such records. The scanner does not run Lua: it takes innermost brace blocks that hold a
 * quoted, non-empty error text and skips the rest.
 */
#include <gtest/gtest.h>

#include "game/adderr_parse.h"

namespace host {
namespace {

// Two of the five blocks count. The others have no "e", an empty "e", or a nested block, which
// makes the outer one not innermost. Unknown keys are ignored.
TEST(AddErrParse, ReadsInnermostBlocksWithAnErrorText) {
  const char* text = R"(FernpostDB = {
  ["errors"] = {
    {
      ["t"] = 1700000000, ["t0"] = 5, ["n"] = 3, ["ok"] = 1,
      ["v"] = "1.12", ["m"] = "Core.lua:10", ["c"] = "stack <a> & b",
      ["e"] = "attempt to index a \"nil\" value \\ end",
      ["extra"] = "ignored", ["count"] = 7,
    },
    { ["e"] = "second", ["t0"] = -4, ["ok"] = 0, ["t"] = 99999999999999999999 },
    { ["m"] = "no error key" },
    { ["e"] = "", ["ok"] = 1 },
    { ["e"] = "outer", { ["x"] = 1 } },
  },
})";
  auto got = parseAddErr(text);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].T, 1700000000);
  EXPECT_EQ(got[0].T0, 5);
  EXPECT_EQ(got[0].N, 3);
  EXPECT_EQ(got[0].OK, 1);
  EXPECT_EQ(got[0].V, "1.12");
  EXPECT_EQ(got[0].M, "Core.lua:10");
  EXPECT_EQ(got[0].C, "stack <a> & b");
  EXPECT_EQ(got[0].E, "attempt to index a \"nil\" value \\ end");
  EXPECT_EQ(got[0].key(), "attempt to index a \"nil\" value \\ end|5");
  EXPECT_EQ(got[1].E, "second");
  EXPECT_EQ(got[1].T0, -4);
  EXPECT_EQ(got[1].T, 0);  // beyond 64 bits
  EXPECT_EQ(got[1].OK, 0);
  EXPECT_EQ(got[1].key(), "second|-4");
}

// Traced for the third case: a\\\"b becomes a\\"b after the quote step and a\"b after the
// backslash step. Other escapes such as \t keep both characters.
TEST(AddErrParse, UnescapesQuotesBeforeBackslashes) {
  struct Case {
    const char* lua;  // the quoted value as the file holds it
    const char* want;
  } cases[] = {
      {R"(a\"b)", "a\"b"},
      {R"(a\\b)", "a\\b"},
      {R"(a\\\"b)", "a\\\"b"},  // \\ then \" : the quote pair goes first, leaving a lone backslash pair
      {R"(tab\tstays)", "tab\\tstays"},
  };
  for (const auto& c : cases) {
    auto got = parseAddErr(std::string(R"({ ["e"] = ")") + c.lua + R"(", ["ok"] = 1 })");
    ASSERT_EQ(got.size(), 1u) << c.lua;
    EXPECT_EQ(got[0].E, c.want) << c.lua;
  }
}

TEST(AddErrParse, NothingInTextWithoutBlocks) {
  for (const char* text : {"", "{}", R"(["e"] = "loose")", R"({ ["e"] = 5 })", "{{{{", R"({ ["e"] = "unterminated })"})
    EXPECT_TRUE(parseAddErr(text).empty()) << text;
}

TEST(AddErrParse, ReportKeepsFieldOrderAndEscapesMarkup) {
  addErr e;
  e.T = 10, e.T0 = 5, e.N = 2, e.V = "1.0", e.M = "m", e.C = "<c>&", e.E = "x", e.OK = 1;
  EXPECT_EQ(addErrReport("H", {e}),
            R"({"hostId":"H","items":[{"t":10,"t0":5,"n":2,"v":"1.0","m":"m","c":"\u003cc\u003e\u0026","e":"x"}]})");
}

}  // namespace
}  // namespace host
