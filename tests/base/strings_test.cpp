#include <gtest/gtest.h>

#include "base/strings.h"

namespace host {
namespace {

TEST(GlobMatch, ShellStylePatterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"localhost:*", "localhost:8790", true},
      {"localhost:*", "localhost", false},
      {"*.corvane.example", "app.corvane.example", true},
      {"*.corvane.example", "corvane.example", false},
      {"*.corvane.example", "evil.example", false},
      {"*.corvane.example", "a.b.corvane.example", true},
      {"127.0.0.1:*", "127.0.0.1:1", true},
      {"127.0.0.1:*", "127.0.0.10:1", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"[ab]x", "bx", true},
      {"[!ab]x", "bx", false},
      {"[a-c]*", "cz", true},
      {"*", "", true},
      {"", "", true},
      {"", "x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(globMatch(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

// A leading plus is accepted, but a sign alone, surrounding blanks and values that overflow give
// nullopt.
TEST(ParseInt, WholeDecimalOnly) {
  EXPECT_EQ(parseInt("42"), 42);
  EXPECT_EQ(parseInt("-7"), -7);
  EXPECT_EQ(parseInt("+7"), 7);
  for (const char* bad : {"", "x", "4x", " 4", "4 ", "+", "99999999999999999999"}) EXPECT_EQ(parseInt(bad), std::nullopt) << bad;
}

// Three commas make four pieces, the last one empty. fields cuts at runs of whitespace and yields
// no empty pieces.
TEST(Split, KeepsOrDropsEmptyPieces) {
  EXPECT_EQ(split("a,,b,", ',', true), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(split("a,,b,", ',', false), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(fields("  emulator-5554\tdevice \n"), (std::vector<std::string>{"emulator-5554", "device"}));
}

TEST(EscapeControls, WritesOutEveryControlCharacterAndNothingElse) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"AlicePhone\t重新開機電腦", "AlicePhone\\t重新開機電腦"},
      {"x\n00:00:00 POST /api/host/register 200", "x\\n00:00:00 POST /api/host/register 200"},
      {"a\rb", "a\\rb"},
      {std::string("n\0l", 3), "n\\x00l"},
      {"\x1b[31m\x7f", "\\x1b[31m\\x7f"},
      {"plain \\n text, ünïcode", "plain \\n text, ünïcode"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeControls(c.in), c.out) << c.out;
}

}  // namespace
}  // namespace host
