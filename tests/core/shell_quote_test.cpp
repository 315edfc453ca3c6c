/*
 * Checks that shellQuote wraps text in single quotes and writes an inner one as '\'': close,
 * escaped quote, reopen.
 */
#include <gtest/gtest.h>

#include "core/shell_quote.h"

namespace host {
namespace {

TEST(ShellQuote, OneWordWhateverTheText) {
  EXPECT_EQ(shellQuote("/sdcard/Download/a b.txt"), "'/sdcard/Download/a b.txt'");
  EXPECT_EQ(shellQuote("it's"), "'it'\\''s'");
  EXPECT_EQ(shellQuote("'; reboot; '"), "''\\''; reboot; '\\'''");
  EXPECT_EQ(shellQuote("$(id) `id` \\n"), "'$(id) `id` \\n'");
}

}  // namespace
}  // namespace host
