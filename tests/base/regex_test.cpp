/*
 * Fixes the behaviour of the RE2 wrapper: compile reports bad patterns through err, and a compiled
 * value offers findAll, find and contains. One table of patterns drives all three calls so that
 * they cannot drift apart. Quoting is tested by compiling the quoted text and matching it again.
 */
#include <gtest/gtest.h>

#include "base/regex.h"

namespace host {
namespace {

using Matches = std::vector<std::vector<std::string>>;

// The same table runs in the Linux and the Windows test binaries, so both builds of RE2 must agree.
TEST(Regex, FindAndFindAllAgreeWithRe2Syntax) {
  // The middle record has no "e" key, so the first pattern must step over it and return two
  // matches, not three.
  const std::string luaText = R"lua(FernpostErrors = {
 { ["e"] = "bad \"arg\" \\ here", ["n"] = 3, ["ok"] = 1, ["m"] = "Fernpost", },
 { ["x"] = "no e", },
 { ["e"] = "second", ["t"] = -12, },
})lua";
  // Each inner list is one match: the whole text first, then the groups in order. A group that
  // took no part is an empty string, as for (x)?y on "y". For a* on "baaac" the matches are empty
  // at 0, "aaa" at 1 to 3 and empty at 5; the empty one at 4 touches "aaa" and is dropped.
  struct Case {
    std::string pattern, text;
    Matches want;
  } cases[] = {
      {R"x((?s)\{([^{}]*?\["e"\][^{}]*?)\})x", luaText,
       {{R"x({ ["e"] = "bad \"arg\" \\ here", ["n"] = 3, ["ok"] = 1, ["m"] = "Fernpost", })x",
         R"x( ["e"] = "bad \"arg\" \\ here", ["n"] = 3, ["ok"] = 1, ["m"] = "Fernpost", )x"},
        {R"x({ ["e"] = "second", ["t"] = -12, })x", R"x( ["e"] = "second", ["t"] = -12, )x"}}},
      {R"x(\["(\w+)"\]\s*=\s*"((?:[^"\\]|\\.)*)")x", R"x(["e"] = "a \"q\"", ["m"]="M")x",
       {{R"x(["e"] = "a \"q\"")x", "e", R"x(a \"q\")x"}, {R"x(["m"]="M")x", "m", "M"}}},
      {R"x(\["(\w+)"\]\s*=\s*(-?\d+))x", R"x(["n"] = 3, ["t"] = -12, ["x"] = "7")x",
       {{R"x(["n"] = 3)x", "n", "3"}, {R"x(["t"] = -12)x", "t", "-12"}}},
      {R"x((?m)^##\s*Version:\s*(\S+))x", "## Title: x\n## Version: 1.4.2-beta\n## Version: 9\n",
       {{"## Version: 1.4.2-beta", "1.4.2-beta"}, {"## Version: 9", "9"}}},
      {R"x(https://[a-z0-9-]+\.trycloudflare\.com\b)x",
       "INF |  https://quiet-river-42.trycloudflare.com  | x https://BAD.trycloudflare.com",
       {{"https://quiet-river-42.trycloudflare.com"}}},
      {R"x(\p{Han}+)x", "模擬器 LDPlayer 九號", {{"模擬器"}, {"九號"}}},
      {R"x((?i)corvane)x", "CorVane corvane", {{"CorVane"}, {"corvane"}}},
      {"a*", "baaac", {{""}, {"aaa"}, {""}}},
      {"(x)?y", "y", {{"y", ""}}},
      {"nothing", "here", {}},
  };
  // find has to equal the first entry of findAll, and contains has to be true exactly when the
  // expected list is not empty.
  for (const auto& c : cases) {
    auto re = Regex::compile(c.pattern);
    ASSERT_TRUE(re.ok()) << c.pattern << ": " << re.err.text();
    EXPECT_EQ(re.value.findAll(c.text), c.want) << c.pattern;
    auto first = re.value.find(c.text);
    EXPECT_EQ(first.has_value(), !c.want.empty()) << c.pattern;
    if (first && !c.want.empty()) EXPECT_EQ(*first, c.want[0]) << c.pattern;
    EXPECT_EQ(re.value.contains(c.text), !c.want.empty()) << c.pattern;
  }
}

// RE2 has no backreferences and no lookahead, and {2,1} has its minimum above its maximum. The
// error text must include the pattern.
TEST(Regex, RefusesWhatRe2DoesNotSupport) {
  for (const char* bad : {"(a", "a)", R"x((\w+)\1)x", "(?=look)ahead", "x{2,1}"}) {
    auto re = Regex::compile(bad);
    EXPECT_FALSE(re.ok()) << bad;
    EXPECT_NE(re.err.text().find(bad), std::string::npos) << re.err.text();
  }
}

// The anchors force a match of the whole text. The counter-check swaps the first byte for 'x', and
// is skipped for the empty text because substr(1) would throw there.
TEST(Regex, QuotedTextMatchesOnlyItself) {
  for (std::string text : {"trycloudflare.com", "a+b(c)[d]{2}|e\\f^$?*", "模擬器.雷電", ""}) {
    auto re = Regex::compile("^" + Regex::quote(text) + "$");
    ASSERT_TRUE(re.ok()) << text << ": " << re.err.text();
    EXPECT_TRUE(re.value.contains(text)) << text;
    if (!text.empty()) EXPECT_FALSE(re.value.contains("x" + text.substr(1))) << text;
  }
  auto dot = Regex::compile(Regex::quote("a.b"));
  EXPECT_FALSE(dot.value.contains("axb"));
}

}  // namespace
}  // namespace host
