/*
 * Checks how game folders are found and compared. knownWowRoots adds the folders of running games
 * to wowdirs.json and returns the stored list, fnpRoots joins that list with a scan of the
 * configured folders, and wowRunningIn matches a folder against the running games by cleaned path.
 * The tests steer these through setRunningGames, gameTimes and the file itself, so the order of
 * these steps within a test matters.
 */
#include <gtest/gtest.h>

#include "base/json.h"
#include "game/game_fixture.h"
#include "game/wow_roots.h"

namespace host {
namespace {

class WowRootsTest : public test::GameTest {};

TEST_F(WowRootsTest, RunningGamesJoinTheKnownRootsFile) {
  std::string a = makeRoot("_retail_"), b = makeRoot("_classic_");
  EXPECT_TRUE(knownWowRoots().empty());
  EXPECT_FALSE(platform::fileExists(dataFile("wowdirs.json")));  // nothing new, nothing written
  // Two programs in one folder give one root, and the empty path gives none.
  test::setRunningGames({platform::joinPath(a, "Wow.exe"), platform::joinPath(a, "WowT.exe"), ""});
  EXPECT_EQ(knownWowRoots(), (std::vector<std::string>{a}));
  // The new root is appended in order of discovery, so _retail_ stays ahead of _classic_.
  test::setRunningGames({platform::joinPath(b, "WowClassic.exe")});
  EXPECT_EQ(knownWowRoots(), (std::vector<std::string>{a, b}));
  test::setRunningGames({});
  EXPECT_EQ(knownWowRoots(), (std::vector<std::string>{a, b}));  // the file only grows
  EXPECT_EQ(platform::readFile(dataFile("wowdirs.json")).value, jsonWrite(Json(std::vector<std::string>{a, b})));
  EXPECT_FALSE(platform::fileExists(dataFile("wowdirs.json.part")));
}

TEST_F(WowRootsTest, ABrokenKnownRootsFileCountsAsEmpty) {
  std::string a = makeRoot("_retail_");
  // A cut-off array, an object, an array of non-strings and an empty file: none may fail the call
  // or yield a root.
  for (const char* text : {"[\"/half", "{\"a\":1}", "[1, null]", ""}) {
    writeFileAt(dataFile("wowdirs.json"), text);
    EXPECT_TRUE(knownWowRoots().empty()) << text;
  }
  // The broken file left by the loop must not keep a running game from being recorded.
  test::setRunningGames({platform::joinPath(a, "Wow.exe")});
  EXPECT_EQ(knownWowRoots(), (std::vector<std::string>{a}));
}

TEST_F(WowRootsTest, ScannedRootsNeedGameFoldersAndComeOnceInNameOrder) {
  test::TempFolder install;
  install.makeDirs("_retail_/Interface");
  install.makeDirs("_classic_/WTF");
  install.makeDirs("_ptr_");                 // neither folder
  install.makeDirs("retail/Interface");      // not "_*_"
  install.makeDirs("_/Interface");           // a lone underscore is not a name between two
  install.makeDirs("__/Interface");
  writeFileAt(platform::joinPath(install.path(), "_file_"), "");
  std::string known = platform::joinPath(install.path(), "_retail_");
  // The missing folder comes first to show that it does not stop the scan of the next one.
  gameTimes().scanFolders = {platform::joinPath(install.path(), "missing"), install.path()};
  std::vector<std::string> listed{"", known, platform::joinPath(install.path(), "_gone_")};
#ifdef _WIN32
  listed.push_back(platform::joinPath(install.path(), "_CLASSIC_"));  // the same folder on this file system
#endif
  writeFileAt(dataFile("wowdirs.json"), jsonWrite(Json(listed)));
  // Listed roots that exist come first, then the scanned ones in name order. "__" sorts before
  // "_classic_" because an underscore has a lower code than c, and _retail_ is not repeated when
  // the scan finds it again.
  std::vector<std::string> want{known};
#ifdef _WIN32
  want.push_back(platform::joinPath(install.path(), "_CLASSIC_"));
#endif
  want.push_back(platform::joinPath(install.path(), "__"));
#ifndef _WIN32
  want.push_back(platform::joinPath(install.path(), "_classic_"));
#endif
  EXPECT_EQ(fnpRoots(), want);
}

TEST_F(WowRootsTest, RunningInComparesCleanedPathsWithoutCase) {
  std::string a = makeRoot("_retail_");
  test::setRunningGames({platform::joinPath(a, "Wow.exe")});
  EXPECT_TRUE(wowRunningIn(a));
  EXPECT_TRUE(wowRunningIn(a + "/"));
  EXPECT_TRUE(wowRunningIn(platform::joinPath(platform::joinPath(a, "Interface"), "..")));
  EXPECT_FALSE(wowRunningIn(makeRoot("_classic_")));
  // The test creates no such folder, so the match has to come from the path text.
  test::setRunningGames({"/Games/WoW/_retail_/Wow.exe"});
  EXPECT_TRUE(wowRunningIn("/games/wow/./_RETAIL_"));
}

TEST(CleanPath, ResolvesDotsAndSeparators) {
  struct Case {
    const char* in;
    // In "a/../../b" the first ".." cancels a and the second has nothing left to cancel, so it
    // stays; above the root of "/../a" it is dropped.
    const char* out;
  } cases[] = {{"/a/b/../c/./", "/a/c"}, {"C:\\x\\\\y\\", "C:/x/y"}, {"a/../../b", "../b"},
               {"/../a", "/a"},          {"", "."},                    {"./", "."}};
  for (const auto& c : cases) EXPECT_EQ(cleanPath(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace host
