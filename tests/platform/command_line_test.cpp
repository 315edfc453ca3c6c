/*
 * Checks how windowsCommandLine quotes a program name and its arguments. Each argument case is
 * tested for the exact text and then for the round trip: the line is split again by
 * parseLikeWindows, a model of the Windows rules that runs on every system, and on Windows by
 * CommandLineToArgvW too. Program names have their own cases because their rules differ from those
 * for arguments. The last test sends awkward arguments through a real child process and compares
 * what it received.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "child_program.h"
#include "platform/process.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/win32/utf16.h"
#endif

namespace host::platform {
namespace {

// How the MS C runtime splits a command line into argv (the rules CommandLineToArgvW shares for everything
// we generate): the program name runs to the next blank outside quotes and knows no escapes; in arguments,
// 2n backslashes before a quote give n backslashes and the quote toggles quoting, 2n+1 give n backslashes and
// a literal quote, other backslashes are literal, and "" inside quotes is a literal quote.
std::vector<std::string> parseLikeWindows(std::string_view line) {
  std::vector<std::string> argv;
  size_t i = 0;
  std::string program;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t')) break;
    program += c;
  }
  // Pushed even when empty, so the result has a program entry for any line, and "prog" in the
  // tests lines up with index 0.
  argv.push_back(program);
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Blanks at the end of the line add no empty argument; only a pair of quotes can produce one.
    if (i >= line.size()) break;
    std::string arg;
    quoted = false;
    while (i < line.size()) {
      char c = line[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        size_t run = 0;
        while (i < line.size() && line[i] == '\\') ++run, ++i;
        // Backslashes count as escapes only when a quote follows the whole run. With a\\\"b inside
        // quotes the run is 3: 3 / 2 gives one backslash, the odd one makes the quote literal, and
        // the result is a\"b. After an even run the quote is left at i, so the next round treats
        // it as a quoting mark.
        if (i < line.size() && line[i] == '"') {
          arg.append(run / 2, '\\');
          if (run % 2) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(run, '\\');
        }
        continue;
      }
      if (c == '"') {
        // Needs quoting to be on already. For an empty argument written as "" the first quote
        // turns quoting on, and the second is followed by a blank or the end, so it turns quoting
        // off and the empty argument is kept.
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += c;
      ++i;
    }
    argv.push_back(arg);
  }
  return argv;
}

struct QuotingCase {
  std::vector<std::string> args;
  std::string expected;  // the command line after "prog "
};

class WindowsCommandLineTest : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(WindowsCommandLineTest, QuotesExactly) {
  const auto& c = GetParam();
  EXPECT_EQ(windowsCommandLine("prog", c.args), "prog " + c.expected);
}

TEST_P(WindowsCommandLineTest, ParsesBackUnchanged) {
  const auto& c = GetParam();
  std::vector<std::string> expected{"prog"};
  expected.insert(expected.end(), c.args.begin(), c.args.end());
  EXPECT_EQ(parseLikeWindows(windowsCommandLine("prog", c.args)), expected);
}

#ifdef _WIN32
// Checks the same cases against the system's own splitter, so that a mistake shared by
// windowsCommandLine and parseLikeWindows would still show.
TEST_P(WindowsCommandLineTest, CommandLineToArgvWGivesThemBack) {
  const auto& c = GetParam();
  std::wstring line = win32::toWide(windowsCommandLine("prog", c.args));
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(argv, nullptr);
  std::vector<std::string> got;
  for (int i = 0; i < count; ++i) got.push_back(win32::toUtf8(argv[i]));
  // The pointer array and its strings are one allocation, so this single call frees all of it, and
  // only after the strings were copied into got.
  LocalFree(argv);
  std::vector<std::string> expected{"prog"};
  expected.insert(expected.end(), c.args.begin(), c.args.end());
  EXPECT_EQ(got, expected);
}
#endif

INSTANTIATE_TEST_SUITE_P(
    Arguments, WindowsCommandLineTest,
    ::testing::Values(
        QuotingCase{{"plain"}, "plain"},
        QuotingCase{{""}, R"("")"},
        QuotingCase{{"", "x", ""}, R"("" x "")"},
        QuotingCase{{"two words"}, R"("two words")"},
        QuotingCase{{"tab\there"}, "\"tab\there\""},
        QuotingCase{{"line\nbreak"}, "\"line\nbreak\""},
        QuotingCase{{"  "}, R"("  ")"},
        QuotingCase{{"say \"hi\""}, R"("say \"hi\"")"},
        QuotingCase{{"\""}, R"("\"")"},
        QuotingCase{{"\"\""}, R"("\"\"")"},
        QuotingCase{{R"(a\b)"}, R"(a\b)"},
        QuotingCase{{R"(trailing\)"}, R"(trailing\)"},
        QuotingCase{{R"(with space\)"}, R"("with space\\")"},
        QuotingCase{{R"(with space\\)"}, R"("with space\\\\")"},
        QuotingCase{{R"(a\"b)"}, R"("a\\\"b")"},
        QuotingCase{{R"(a\\"b)"}, R"("a\\\\\"b")"},
        QuotingCase{{R"(\\server\share\dir\)"}, R"(\\server\share\dir\)"},
        QuotingCase{{R"(C:\Program Files\Tool\)"}, R"("C:\Program Files\Tool\\")"},
        QuotingCase{{R"(\)"}, R"(\)"},
        QuotingCase{{R"(\")"}, R"("\\\"")"},
        QuotingCase{{"-opt=a b", "--", "-x"}, R"("-opt=a b" -- -x)"},
        QuotingCase{{"中文 路徑", "é"}, "\"中文 路徑\" é"}));

struct ProgramCase {
  std::string program;
  std::string expected;
};

class WindowsProgramNameTest : public ::testing::TestWithParam<ProgramCase> {};

// The program name knows no backslash escapes: only blanks make it quoted.
TEST_P(WindowsProgramNameTest, QuotesOnlyWhenNeeded) {
  const auto& c = GetParam();
  std::string line = windowsCommandLine(c.program, {"x"});
  EXPECT_EQ(line, c.expected + " x");
  EXPECT_EQ(parseLikeWindows(line), (std::vector<std::string>{c.program, "x"}));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, WindowsProgramNameTest,
    ::testing::Values(ProgramCase{"adb.exe", "adb.exe"},
                      ProgramCase{R"(C:\tools\adb.exe)", R"(C:\tools\adb.exe)"},
                      ProgramCase{R"(C:\Program Files\Corvane\tool\ffmpeg.exe)",
                                  R"("C:\Program Files\Corvane\tool\ffmpeg.exe")"},
                      ProgramCase{R"(C:\dir with\)", R"("C:\dir with\")"},
                      ProgramCase{"tab\tname", "\"tab\tname\""}, ProgramCase{"", R"("")"}));

// The arguments reach a real child unchanged (on Windows through its C runtime's own parsing).
TEST(ChildArguments, ArriveUnchanged) {
  std::vector<std::string> args{"",      "two words", "say \"hi\"", R"(with space\)", R"(a\"b)",
                                R"(a\\)", "\t",       R"(\\server\share\)", "-opt=x y"};
  // The first entry is the child's command; it prints the arguments after it, one per line in
  // brackets, so an empty one still shows as [].
  std::vector<std::string> childArgs{"args"};
  childArgs.insert(childArgs.end(), args.begin(), args.end());
  auto run = runProcess(testing::childSpec(childArgs));
  ASSERT_FALSE(run.err) << run.err.text();
  std::string expected;
  for (const auto& arg : args) expected += "[" + arg + "]\n";
  EXPECT_EQ(run.value.out, expected);
  EXPECT_EQ(run.value.exitStatus, 0);
}

}  // namespace
}  // namespace host::platform
