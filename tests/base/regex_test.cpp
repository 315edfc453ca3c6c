#include <gtest/gtest.h>

#include "base/regex.h"

namespace host {
namespace {

using Matches = std::vector<std::vector<std::string>>;

// The same table runs in the Linux and the Windows test binaries, so both builds of RE2 must agree.
TEST(Regex, FindAndFindAllAgreeWithRe2Syntax) {
  const std::string luaText = R"lua(FernpostErrors = {
 { ["e"] = "bad \"arg\" \\ here", ["n"] = 3, ["ok"] = 1, ["m"] = "Fernpost", },
 { ["x"] = "no e", },
 { ["e"] = "second", ["t"] = -12, },
})lua";
  struct Case {
    std::string pattern, text;
    Matches want;
  } cases[] = {
      {R"((?s)\{([^{}]*?\["e"\][^{}]*?)\})", luaText,
       {{R"({ ["e"] = "bad \"arg\" \\ here", ["n"] = 3, ["ok"] = 1, ["m"] = "Fernpost", })",
         R"( ["e"] = "bad \"arg\" \\ here", ["n"] = 3, ["ok"] = 1, ["m"] = "Fernpost", )"},
        {R"({ ["e"] = "second", ["t"] = -12, })", R"( ["e"] = "second", ["t"] = -12, )"}}},
      {R"(\["(\w+)"\]\s*=\s*"((?:[^"\\]|\\.)*)")", R"(["e"] = "a \"q\"", ["m"]="M")",
       {{R"(["e"] = "a \"q\"")", "e", R"(a \"q\")"}, {R"(["m"]="M")", "m", "M"}}},
      {R"(\["(\w+)"\]\s*=\s*(-?\d+))", R"(["n"] = 3, ["t"] = -12, ["x"] = "7")",
       {{R"(["n"] = 3)", "n", "3"}, {R"(["t"] = -12)", "t", "-12"}}},
      {R"((?m)^##\s*Version:\s*(\S+))", "## Title: x\n## Version: 1.4.2-beta\n## Version: 9\n",
       {{"## Version: 1.4.2-beta", "1.4.2-beta"}, {"## Version: 9", "9"}}},
      {R"(https://[a-z0-9-]+\.trycloudflare\.com\b)",
       "INF |  https://quiet-river-42.trycloudflare.com  | x https://BAD.trycloudflare.com",
       {{"https://quiet-river-42.trycloudflare.com"}}},
      {R"(\p{Han}+)", "模擬器 LDPlayer 九號", {{"模擬器"}, {"九號"}}},
      {R"((?i)corvane)", "CorVane corvane", {{"CorVane"}, {"corvane"}}},
      {"a*", "baaac", {{""}, {"aaa"}, {""}}},
      {"(x)?y", "y", {{"y", ""}}},
      {"nothing", "here", {}},
  };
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

TEST(Regex, RefusesWhatRe2DoesNotSupport) {
  for (const char* bad : {"(a", "a)", R"((\w+)\1)", "(?=look)ahead", "x{2,1}"}) {
    auto re = Regex::compile(bad);
    EXPECT_FALSE(re.ok()) << bad;
    EXPECT_NE(re.err.text().find(bad), std::string::npos) << re.err.text();
  }
}

}  // namespace
}  // namespace host
