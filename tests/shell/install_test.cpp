/*
 * Checks what the program carries and what it does on disk: the embedded files, their unpacking
 * into the tools folder, the move of settings from the former folder, and the deletion of a
 * product folder. The tests work on real files below AppHome or TempFolder and compare them with
 * the embedded bytes or with text they wrote themselves. Only the unpacking tests change
 * shellSettings, since elevation decides there whether a file of matching size is replaced.
 */
#include <gtest/gtest.h>

#include "log_capture.h"
#include "platform/file_system.h"
#include "platform/folders.h"
#include "platform/system.h"
#include "recorder.h"
#include "shell/app_paths.h"
#include "shell/app_tree.h"
#include "shell/embedded.h"
#include "shell/migrate.h"
#include "shell/shell_settings.h"
#include "shell/tools_install.h"

namespace host {
namespace {

using platform::joinPath;

std::string read(const std::string& path) { return platform::readFile(path).value; }

TEST(Embedded, CarriesTheToolsAndTheIcon) {
  const std::vector<std::string> names = embeddedNames();
  for (const char* name : {"scrcpy-server", "LICENSE-scrcpy.txt", "app.ico"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  // The adb file has the platform's executable suffix in its name, so it cannot stand in the fixed
  // list above.
  EXPECT_NE(std::find(names.begin(), names.end(), std::string("adb") + platform::exeSuffix), names.end());
  for (const auto& name : names) {
    auto bytes = embeddedFile(name);
    // Stops here when a listed name has no content, because the next line dereferences the result.
    ASSERT_TRUE(bytes) << name;
    EXPECT_FALSE(bytes->empty()) << name;
  }
  auto icon = embeddedFile("app.ico");
  // The length is given because the header holds zero bytes, and a plain C string would end at the
  // first.
  EXPECT_EQ(icon->substr(0, 4), std::string_view("\0\0\1\0", 4));  // an icon file's header
  EXPECT_NE(embeddedFile("LICENSE-scrcpy.txt")->find("Apache License"), std::string_view::npos);
  // An unknown name gives no value at all, which differs from a file that is empty.
  EXPECT_FALSE(embeddedFile("nothing.bin"));
}

class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = shellSettings(); }
  void TearDown() override { shellSettings() = saved_; }
  void elevated(bool on) {
    shellSettings().elevated = [on] { return on; };
  }
  test::AppHome home_;
  ShellSettings saved_;
};

TEST_F(ToolsTest, UnpacksEveryCarriedFile) {
  elevated(false);
  auto dir = installTools();
  ASSERT_TRUE(dir.ok()) << dir.err.text();
  EXPECT_EQ(dir.value, toolsDirIn(appDir()));
  // Goes through the embedded list itself, so a tool added later is covered without a change here.
  for (const auto& name : embeddedNames()) EXPECT_EQ(read(joinPath(dir.value, name)), *embeddedFile(name)) << name;
}

TEST_F(ToolsTest, OnlyAnElevatedRunRewritesAFileOfTheRightSize) {
  elevated(false);
  const std::string dir = installTools().value;
  const std::string license = joinPath(dir, "LICENSE-scrcpy.txt");
  const std::string icon = joinPath(dir, "app.ico");
  // Wrong content with the right length: a check by size alone cannot notice it.
  const std::string sameSize(embeddedFile("LICENSE-scrcpy.txt")->size(), 'x');
  platform::writeFile(license, sameSize);
  platform::writeFile(icon, "short");
  // Without elevation only the size counts: the five-byte icon is written again, while the license
  // of matching length keeps its x characters.
  installTools();
  EXPECT_EQ(read(license), sameSize);
  EXPECT_EQ(read(icon), *embeddedFile("app.ico"));

  elevated(true);
  // The same damaged license is replaced now, so an elevated run does not rely on the size.
  installTools();
  EXPECT_EQ(read(license), *embeddedFile("LICENSE-scrcpy.txt"));
}

TEST(Migration, MovesSettingsAndNewToolsOnce) {
  test::AppHome home;
  test::LogCapture log;
  const std::string oldDir = oldAppDir(), newDir = appDir();
  platform::makeDirs(toolsDirIn(oldDir));
  // A folder among the tools, to show that only files are carried over.
  platform::makeDirs(joinPath(toolsDirIn(oldDir), "sub"));
  platform::writeFile(joinPath(oldDir, "relay.json"), R"({"hostId":"h1"})");
  platform::writeFile(joinPath(oldDir, "wowdirs.json"), "[]");
  platform::writeFile(joinPath(oldDir, "other.txt"), "not a setting");
  platform::writeFile(joinPath(toolsDirIn(oldDir), "ffmpeg"), "old ffmpeg");
  platform::writeFile(joinPath(toolsDirIn(oldDir), "adb"), "old adb");
  platform::makeDirs(toolsDirIn(newDir));
  // Present on both sides with different text, so the result shows which one wins: the newer adb
  // stays, while ffmpeg, missing in the new folder, comes across.
  platform::writeFile(joinPath(toolsDirIn(newDir), "adb"), "new adb");

  migrateFromHB();
  EXPECT_EQ(read(joinPath(newDir, "relay.json")), R"({"hostId":"h1"})");
  EXPECT_EQ(read(joinPath(newDir, "wowdirs.json")), "[]");
  EXPECT_FALSE(platform::fileExists(joinPath(newDir, "other.txt")));
  // A setting that the former folder never had must not appear as an empty file.
  EXPECT_FALSE(platform::fileExists(joinPath(newDir, "solo_muted.json")));
  EXPECT_EQ(read(joinPath(toolsDirIn(newDir), "ffmpeg")), "old ffmpeg");
  EXPECT_EQ(read(joinPath(toolsDirIn(newDir), "adb")), "new adb");
  EXPECT_FALSE(platform::fileExists(joinPath(toolsDirIn(newDir), "sub")));
  EXPECT_TRUE(log.has("已從舊資料夾 Harbolt 搬設定到 Corvane"));

  // Once moved, a changed former file does not come over again.
  platform::writeFile(joinPath(oldDir, "relay.json"), R"({"hostId":"h2"})");
  // The new relay.json is already there, so the second call must neither overwrite it with h2 nor
  // log another move.
  migrateFromHB();
  EXPECT_EQ(read(joinPath(newDir, "relay.json")), R"({"hostId":"h1"})");
  EXPECT_EQ(log.count("已從舊資料夾 Harbolt 搬設定到 Corvane"), 1u);
}

// wowdirs.json is moved in the test above, but only alongside relay.json; on its own it does not
// start a migration.
TEST(Migration, NothingWithoutTheFormerRelaySettings) {
  test::AppHome home;
  platform::makeDirs(oldAppDir());
  platform::writeFile(joinPath(oldAppDir(), "wowdirs.json"), "[]");
  migrateFromHB();
  EXPECT_FALSE(platform::fileExists(joinPath(appDir(), "wowdirs.json")));
}

TEST(AppTree, DeletesOnlyAbsoluteFoldersWithTheProductNames) {
  test::TempFolder folder;
  const std::string good = joinPath(folder.path(), appDirName());
  const std::string former = joinPath(folder.path(), oldAppDirName());
  // Begins with the product name but has one more letter, so a comparison by prefix would wrongly
  // accept it.
  const std::string other = joinPath(folder.path(), std::string(appDirName()) + "X");
  for (const auto& dir : {good, former, other}) {
    platform::makeDirs(joinPath(dir, "tool"));
    platform::writeFile(joinPath(joinPath(dir, "tool"), "f"), "x");
  }
  // The result is an error, so false means deleted and true means refused.
  EXPECT_FALSE(removeAppTree(good));
  EXPECT_FALSE(removeAppTree(former));
  EXPECT_TRUE(removeAppTree(other));
  EXPECT_TRUE(removeAppTree(appDirName()));  // relative
  // Contains the product name but leads to its parent, so accepting it would delete the whole
  // temporary folder.
  EXPECT_TRUE(removeAppTree(joinPath(good, "..")));
  EXPECT_FALSE(platform::statPath(good).ok());
  EXPECT_FALSE(platform::statPath(former).ok());
  // Looks at the file deep inside, because a refusal has to come before anything in the folder is
  // touched.
  EXPECT_TRUE(platform::statPath(joinPath(joinPath(other, "tool"), "f")).ok());
}

}  // namespace
}  // namespace host
