#include <gtest/gtest.h>

#include "core/options.h"

namespace host {
namespace {

using Outcome = OptionParse::Outcome;

// One or two dashes are alike. A switch does not take the next argument as its value, so "-listen"
// after "-dev" is read as an option; turning a switch off needs "=false".
TEST(Options, ValuesAfterBlankOrEqualsAndSwitchesWithout) {
  Options o;
  auto r = parseOptions(o, {"-dev", "-listen", "0.0.0.0:9000", "-maxfps=30", "--only=", "-nopower=false", "-name",
                            "阿桐"});
  ASSERT_EQ(r.outcome, Outcome::Ok) << r.problem;
  EXPECT_TRUE(o.dev);
  EXPECT_EQ(o.listen, "0.0.0.0:9000");
  EXPECT_EQ(o.maxfps, 30);
  EXPECT_EQ(o.only, "");
  EXPECT_FALSE(o.nopower);
  EXPECT_EQ(o.name, "阿桐");
  // wasGiven tells an option that was passed from one still at its default. An empty value, as in
  // "--only=", counts as given.
  for (const char* given : {"dev", "listen", "maxfps", "only", "nopower", "name"}) EXPECT_TRUE(o.wasGiven(given));
  EXPECT_FALSE(o.wasGiven("devices"));
  EXPECT_EQ(o.devices, "7:127.0.0.1:5569");  // untouched default
}

// 99999999999 is all digits but does not fit a 32-bit int, so it gets the same parse error as "x".
TEST(Options, BadCommandLinesNameTheProblem) {
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {{"-maxfps", "x"}, "invalid value \"x\" for flag -maxfps: parse error"},
      {{"-adbport=99999999999"}, "invalid value \"99999999999\" for flag -adbport: parse error"},
      {{"-nosuch"}, "flag provided but not defined: -nosuch"},
      {{"-listen"}, "flag needs an argument: -listen"},
      {{"-dev=maybe"}, "invalid value \"maybe\" for flag -dev: parse error"},
  };
  for (const auto& c : cases) {
    Options o;
    auto r = parseOptions(o, c.args);
    EXPECT_EQ(r.outcome, Outcome::Bad);
    EXPECT_EQ(r.problem, c.problem);
  }
}

TEST(Options, HelpAndEndOfOptions) {
  for (const char* h : {"-h", "-help", "--help"}) {
    Options o;
    EXPECT_EQ(parseOptions(o, {h}).outcome, Outcome::Help) << h;
  }
  Options o;
  auto r = parseOptions(o, {"-dev", "rest", "-nosuch"});  // parsing ends at the first plain argument
  EXPECT_EQ(r.outcome, Outcome::Ok);
  EXPECT_TRUE(o.dev);
}

TEST(Options, UsageListsEveryOptionWithTypeDefaultAndHelp) {
  std::string usage = usageText("host");
  for (const char* line : {"-adbport int", "(default 5099)", "-listen string", "(default \"127.0.0.1:8790\")",
                           "-dev switch", "開發模式：不安裝、不顯示小圖示", "-uninstall-confirmed switch",
                           "(default \"7:127.0.0.1:5569\")", "只開放這些 index（逗號分隔；空白＝全部）。測試期間只准動 7"})
    EXPECT_NE(usage.find(line), std::string::npos) << line;
  int options = 0;
  for (size_t at = usage.find("\n  -"); at != std::string::npos; at = usage.find("\n  -", at + 1)) ++options;
  EXPECT_EQ(options, 19);
}

}  // namespace
}  // namespace host
