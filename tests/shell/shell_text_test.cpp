/*
 * Checks the shell's small text and number functions with tables of inputs and exact results:
 * version comparison, quoting for PowerShell and for desktop entries, pairing codes and the size
 * shown for the uninstall entry. No files, processes or settings are involved.
 */
#include <gtest/gtest.h>

#include "shell/account.h"
#include "shell/autostart.h"
#include "shell/ps_quote.h"
#include "shell/uninstall_entry.h"
#include "shell/update.h"

namespace host {
namespace {

TEST(Newer, ComparesThreeNumbersAgainstTheCurrentVersion) {
  struct Case {
    const char* candidate;
    bool newer;
  };
  // Parts compare as numbers, so 0.10.0 is newer than 0.6.17 although it sorts lower as text. A
  // missing part counts as 0: "0.7" is 0.7.0 and newer, "0.6" is 0.6.0 and older. A fourth part is
  // ignored, and text without numbers is never an update.
  const Case cases[] = {
      {"0.6.18", true},  {"0.6.17", false},      {"0.7", true},         {"0.6.17.9", false},
      {"1.0.0-beta2", true}, {"v0.6.18", true},  {"0.6.16", false},     {"", false},
      {"0.6", false},    {"0.10.0", true},       {"x.y.z", false},      {"0.6.170", true},
  };
  for (const auto& c : cases) EXPECT_EQ(newer(c.candidate, "0.6.17"), c.newer) << c.candidate;
  EXPECT_FALSE(newer("0.6.17", "0.6.18"));
}

TEST(Newer, HugeNumbersSaturateInsteadOfWrapping) {
  // 2^64 + 1 would wrap to 1 and look older than 2.
  EXPECT_TRUE(newer("18446744073709551617.0.0", "2.0.0"));
  // The right side is 2^64 - 2, one below the largest 64-bit value, so it is still held exactly
  // and the saturated left side is greater.
  EXPECT_TRUE(newer("99999999999999999999999999.0.0", "18446744073709551614.0.0"));
  EXPECT_FALSE(newer("99999999999999999999999999.0.0", "99999999999999999999999998.0.0"));  // both saturate
}

// A text and what it must become.
struct TextCase {
  const char* in;
  const char* out;
};

// PowerShell also takes the curly single quotes U+2018 to U+201B as ends of a single-quoted
// string, so each is doubled as itself. Double quotes have no meaning there and stay.
TEST(PsQuote, DoublesEveryQuoteThatEndsASingleQuotedString) {
  const TextCase cases[] = {
      {"C:\\Users\\amy\\Corvane.exe", "C:\\Users\\amy\\Corvane.exe"},
      {"C:\\O'Brien\\x", "C:\\O''Brien\\x"},
      {"a\u2018b", "a\u2018\u2018b"},
      {"a\u2019b", "a\u2019\u2019b"},
      {"a\u201Ab\u201Bc", "a\u201A\u201Ab\u201B\u201Bc"},
      {"\u201Cnot a single quote\u201D", "\u201Cnot a single quote\u201D"},
      {"''", "''''"},
  };
  for (const auto& c : cases) EXPECT_EQ(psQuote(c.in), c.out) << c.in;
}

// Inside the double quotes a backslash goes before $, `, " and \, while % is doubled because a
// single one starts a field code such as %f.
TEST(DesktopExec, QuotesAndEscapesWhatTheLauncherWouldInterpret) {
  const TextCase cases[] = {
      {"/home/amy/.local/share/corvane/Corvane", "\"/home/amy/.local/share/corvane/Corvane\""},
      {"/tmp/a b/Corvane", "\"/tmp/a b/Corvane\""},
      {"/tmp/$HOME/`id`/x", "\"/tmp/\\$HOME/\\`id\\`/x\""},
      {"/tmp/q\"uote\\back", "\"/tmp/q\\\"uote\\\\back\""},
      {"/tmp/100%/%f", "\"/tmp/100%%/%%f\""},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopExec(c.in), c.out) << c.in;
}

// A code has 1 to 64 ASCII letters, digits, hyphens or underscores; 64 passes and 65 does not.
TEST(PairCode, OnlyPlainCodesReachTheBrowserCommandLine) {
  for (const char* ok : {"A", "abc-DEF_123", "x9"}) EXPECT_TRUE(validPairCode(ok)) << ok;
  EXPECT_TRUE(validPairCode(std::string(64, 'a')));
  for (const char* bad : {"", "a b", "a\"b", "a&calc", "code;rm", "中文", "a/b", "%TEMP%"})
    EXPECT_FALSE(validPairCode(bad)) << bad;
  EXPECT_FALSE(validPairCode(std::string(65, 'a')));
}

// Bytes are rounded down to KiB and added to a fixed 61440 KiB (60 MiB): 1023 bytes add nothing,
// 1024 add 1, and 20 MiB add 20480.
TEST(UninstallEntry, EstimatedSizeIsWholeKibPlusTheTools) {
  EXPECT_EQ(estimatedSizeKiB(0), 61440u);
  EXPECT_EQ(estimatedSizeKiB(1023), 61440u);
  EXPECT_EQ(estimatedSizeKiB(1024), 61441u);
  EXPECT_EQ(estimatedSizeKiB(20u << 20), 61440u + 20480u);
}

}  // namespace
}  // namespace host
