/*
 * Checks that removeTree deletes files and whole folders, treats a missing path as success and
 * leaves the targets of links alone. A further test checks that statPath reports modification
 * times finer than a second. Each test builds its files in a temporary folder of its own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/file_system.h"
#include "platform/folders.h"
#include "platform/system.h"
#include "support/test_folder.h"

namespace host::platform {
namespace {

namespace fs = std::filesystem;

TEST(RemoveTree, RemovesFoldersButNeverFollowsLinks) {
  test::TempFolder work;
  work.makeDirs("victim/deep");
  work.makeDirs("tree/a/b");
  std::string victimFile = joinPath(work.path(), "victim/deep/keep.txt");
  ASSERT_FALSE(writeFile(victimFile, "keep"));
  ASSERT_FALSE(writeFile(joinPath(work.path(), "tree/a/b/f.txt"), "x"));
  ASSERT_FALSE(writeFile(joinPath(work.path(), "tree/top.txt"), "x"));
  std::error_code ec;
  fs::create_directory_symlink(fs::u8path(joinPath(work.path(), "victim")),
                               fs::u8path(joinPath(work.path(), "tree/a/dirlink")), ec);
  // The next call overwrites ec, so the first result is saved here. The removal is checked even if
  // no link could be made; the test then ends as skipped.
  bool linked = !ec;
  fs::create_symlink(fs::u8path(victimFile), fs::u8path(joinPath(work.path(), "tree/filelink")), ec);
  linked = linked && !ec;

  ASSERT_FALSE(removeTree(joinPath(work.path(), "tree")));
  EXPECT_FALSE(fileExists(joinPath(work.path(), "tree")));
  // Following either link would have deleted this file, which lies outside the removed tree.
  EXPECT_EQ(readFile(victimFile).value, "keep");
  if (!linked) GTEST_SKIP() << "this system made no links; only the plain removal was checked";
}

TEST(RemoveTree, AbsentIsNoErrorAndAFileGoes) {
  test::TempFolder work;
  EXPECT_FALSE(removeTree(joinPath(work.path(), "missing")));
  std::string file = joinPath(work.path(), "f");
  ASSERT_FALSE(writeFile(file, "x"));
  EXPECT_FALSE(removeTree(file));
  EXPECT_FALSE(fileExists(file));
}

TEST(StatPath, ModificationTimeKeepsItsFraction) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows C++ runtime sets modification times in whole seconds only";
#endif
  test::TempFolder work;
  std::string file = joinPath(work.path(), "f");
  ASSERT_FALSE(writeFile(file, "x"));
  auto p = fs::u8path(file);
  auto base = fs::last_write_time(p);
  fs::last_write_time(p, base + std::chrono::milliseconds(1));
  auto first = statPath(file).value;
  fs::last_write_time(p, base + std::chrono::milliseconds(2));
  auto second = statPath(file).value;
  // The two times lie 1 ms apart, which is 1000000 ns; whole seconds would usually give a
  // difference of 0. The line below ties both fields together: the nanoseconds divided down must
  // equal the seconds.
  EXPECT_EQ(second.modifiedNs - first.modifiedNs, 1000000);
  EXPECT_EQ(first.modifiedNs / 1000000000, first.modified);
}

}  // namespace
}  // namespace host::platform
