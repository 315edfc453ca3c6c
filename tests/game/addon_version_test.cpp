/*
 * Checks in tables how version texts are split, compared and judged replaceable, how the installed
 * version is read from disk, and how temporary folder names are formed.
 */
#include <gtest/gtest.h>

#include "game/addon_install.h"
#include "game/addon_version.h"
#include "platform/system.h"
#include "support/test_folder.h"

namespace host {
namespace {

// A part that is not wholly a number becomes 0. In "1.2.3" the minor part is "2.3", giving {1, 0,
// 0}, and an overflowing major gives 0 as well. A lower-case letter counts from a = 1, so "2.3b"
// ends in 2; an upper-case one spoils the minor part.
TEST(FnpVersion, SplitsMajorMinorAndLetter) {
  struct Case {
    const char* text;
    fnpVersion want;
  } cases[] = {
      {"2.3b", {2, 3, 2}},  {"2", {2, 0, 0}},     {"1.2.3", {1, 0, 0}}, {" 1.12 ", {1, 12, 0}},
      {"0.9z", {0, 9, 26}}, {"x.4", {0, 4, 0}},   {"", {0, 0, 0}},      {"3.1B", {3, 0, 0}},
      {"+4.-2", {4, -2, 0}}, {"99999999999999999999.1", {0, 1, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(fnpSplit(c.text), c.want) << c.text;
}

// Parts compare as numbers, so 2.10 beats 2.9, and a letter beats none. "?" splits to all zeros,
// which makes it equal to "0.0" and not newer.
TEST(FnpVersion, NewerComparesPartByPart) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  } cases[] = {
      {"2.10", "2.9", true}, {"2.9", "2.10", false}, {"2.3", "2.3", false}, {"2.3b", "2.3a", true},
      {"2.3a", "2.3", true}, {"3.0", "2.99z", true}, {"1.2", "?", true},    {"?", "0.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(fnpNewer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

// Stricter than splitting: "1" and " 1.2" split well enough but are not replaceable, so such
// installs are left alone.
TEST(FnpVersion, OnlyPlainVersionsAreReplaceable) {
  for (const char* v : {"1.12", "2.3b", "0.0"}) EXPECT_TRUE(fnpReplaceable(v)) << v;
  for (const char* v : {"?", "1.2-dev", "1", "1.2.3", "2.3B", "2.3bc", " 1.2", "", "1.2\n"})
    EXPECT_FALSE(fnpReplaceable(v)) << v;
}

// An empty version means no file at either place, "?" a file without a usable version line. The
// line has to start with "##"; the space after it is optional and the value is trimmed.
TEST(FnpVersion, InstalledReadsTheTocFlatOrNested) {
  struct Case {
    const char* tocPath;  // under Interface/AddOns; null: none
    const char* toc;
    const char* version;
    bool nested;
  } cases[] = {
      {"Fernpost/Fernpost.toc", "## Interface: 100200\n##Version:  1.12 \n## Title: F\n", "1.12", false},
      {"Fernpost/Fernpost/Fernpost.toc", "## Version: 2.3b\n", "2.3b", true},
      {"Fernpost/Fernpost.toc", "## Title: no version here\n", "?", false},
      {"Fernpost/Fernpost.toc", "x ## Version: 9.9\n", "?", false},
      {"Other/Fernpost.toc", "## Version: 1.0\n", "", false},
      {nullptr, "", "", false},
  };
  for (const auto& c : cases) {
    test::TempFolder root;
    if (c.tocPath) {
      std::string path = std::string("Interface/AddOns/") + c.tocPath;
      root.makeDirs(platform::dirName(path));
      ASSERT_FALSE(platform::writeFile(platform::joinPath(root.path(), path), c.toc));
    }
    fnpInstallState got = fnpInstalled(root.path());
    EXPECT_EQ(got.version, c.version) << (c.tocPath ? c.tocPath : "none");
    EXPECT_EQ(got.nested, c.nested) << (c.tocPath ? c.tocPath : "none");
  }
}

// Digits run 0-9 then a-z, so 35 is "z" and 36 carries over to "10".
TEST(FnpVersion, TempNameIsBase36OfTheNanoseconds) {
  EXPECT_EQ(fnpTempName(0), ".fnp_new_0");
  EXPECT_EQ(fnpTempName(35), ".fnp_new_z");
  EXPECT_EQ(fnpTempName(36), ".fnp_new_10");
  EXPECT_EQ(fnpTempName(1700000000123456789ull), ".fnp_new_cwyvpeni7w9h");
}

}  // namespace
}  // namespace host
