/*
 * Feeds fnpInstall archives built in memory and compares the folder tree it leaves on disk. A
 * fresh temporary folder holds the game root, and installOld puts an earlier add-on there when a
 * test needs something to replace or to preserve. Whole trees are compared, not single files, so a
 * leftover temporary folder or a stray file fails the test too. The size and entry limits are
 * process-wide, so the fixture saves them and puts them back.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/strings.h"
#include "game/addon_install.h"
#include "game/addon_version.h"
#include "game/game_times.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "support/test_folder.h"
#include "support/zip_writer.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using test::ZipMember;

std::string toc(const std::string& version) { return "## Title: Fernpost\n## Version: " + version + "\n"; }

// Every path under folder, relative, with "/" separators, sorted.
std::vector<std::string> tree(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  // With the error code overloads a missing folder gives an empty list instead of an exception.
  // The order of iteration is unspecified, which is why the result is sorted.
  for (auto it = fs::recursive_directory_iterator(fs::u8path(folder), ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // In C++20 this is char8_t text, which does not convert to std::string, so it is copied
    // element by element.
    auto name = fs::relative(it->path(), fs::u8path(folder)).generic_u8string();
    out.emplace_back(name.begin(), name.end());
  }
  std::sort(out.begin(), out.end());
  return out;
}

class FnpInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gameTimes();
    folder_.makeDirs("game");
  }
  void TearDown() override { gameTimes() = saved_; }
  // The game root sits inside the test's own folder, so nothing else owns the folder above it.
  std::string root() const { return platform::joinPath(folder_.path(), "game"); }
  // old.lua is in none of the new packages, so where it turns up shows whether the old folder was
  // kept, replaced or moved to the backup.
  void installOld(const std::string& version) {
    folder_.makeDirs("game/Interface/AddOns/Fernpost");
    ASSERT_FALSE(platform::writeFile(platform::joinPath(fnpAddonDir(root()), "Fernpost.toc"), toc(version)));
    ASSERT_FALSE(platform::writeFile(platform::joinPath(fnpAddonDir(root()), "old.lua"), "old"));
  }
  std::string read(const std::string& relative) const {
    return platform::readFile(platform::joinPath(root(), relative)).value;
  }

  test::TempFolder folder_;
  gameTiming saved_;
};

TEST_F(FnpInstallTest, ReplacesTheAddonAndKeepsTheOldOneAsBackup) {
  installOld("1.0");
  // Covers a folder entry, a name with backslashes, which must unpack as Libs/lib.lua, and a file
  // outside Fernpost/, which is passed over without failing the install.
  std::string package = test::zipArchive({{"Fernpost/", ""},
                                          {"Fernpost/Fernpost.toc", toc("1.1"), true},
                                          {"Fernpost\\Libs\\lib.lua", "lib", true},
                                          {"README.txt", "not ours"}});
  ASSERT_FALSE(fnpInstall(root(), package));
  EXPECT_EQ(fnpInstalled(root()).version, "1.1");
  EXPECT_EQ(read("Interface/AddOns/Fernpost/Libs/lib.lua"), "lib");
  EXPECT_EQ(read("Interface/.fnp_backup/old.lua"), "old");
  // The exact list proves that old.lua was not merged into the new folder and that README.txt was
  // not written here.
  EXPECT_EQ(tree(platform::joinPath(root(), "Interface/AddOns")),
            (std::vector<std::string>{"Fernpost", "Fernpost/Fernpost.toc", "Fernpost/Libs", "Fernpost/Libs/lib.lua"}));
}

TEST_F(FnpInstallTest, InstallsIntoARootWithoutAddOnsFolder) {
  std::string package = test::zipArchive({{"Fernpost/Fernpost.toc", toc("2.0")}});
  ASSERT_FALSE(fnpInstall(root(), package));
  EXPECT_EQ(fnpInstalled(root()).version, "2.0");
  // There was no earlier add-on to move aside, so no backup folder may appear.
  EXPECT_FALSE(platform::fileExists(fnpBackupDir(root())));
}

TEST_F(FnpInstallTest, FailuresLeaveTheOldAddonAndNoTemporaryFolder) {
  // 4 MiB of zeros against the 1 MiB unpackMax set below, so this one member alone goes over the
  // cap.
  std::string bomb(4u << 20, '\0');
  struct Case {
    const char* what;
    std::string package;
    // Only a part of the message has to match. An empty string is contained in any text, so for
    // the broken archive it is enough that an error comes back.
    const char* errPart;
  } cases[] = {
      {"no toc", test::zipArchive({{"Fernpost/core.lua", "x"}, {"Other/Fernpost.toc", toc("9.0")}}),
       "壓縮檔裡沒有 Fernpost.toc"},
      {"toc one level too deep", test::zipArchive({{"Fernpost/Fernpost/Fernpost.toc", toc("9.0")}}),
       "壓縮檔裡沒有 Fernpost.toc"},
      {"not an archive", "PK this is not a zip", ""},
      {"inflates past the cap",
       test::zipArchive({{"Fernpost/Fernpost.toc", toc("9.0")}, {"Fernpost/big.bin", bomb, true}}), "超過"},
      {"too many entries",
       test::zipArchive({{"Fernpost/Fernpost.toc", toc("9.0")}, {"Fernpost/a", "a"}, {"Fernpost/b", "b"},
                         {"Fernpost/c", "c"}}),
       "太多"},
  };
  for (const auto& c : cases) {
    gameTimes().unpackMax = 1u << 20;
    // The last case has four entries, one over this limit; the others have at most two and fail
    // for their own reasons.
    gameTimes().entriesMax = 3;
    // Written again for each case, so that every one starts from the same 1.0 install.
    installOld("1.0");
    Error err = fnpInstall(root(), c.package);
    ASSERT_TRUE(err) << c.what;
    EXPECT_TRUE(contains(err.text(), c.errPart)) << c.what << ": " << err.text();
    EXPECT_EQ(fnpInstalled(root()).version, "1.0") << c.what;
    EXPECT_EQ(tree(platform::joinPath(root(), "Interface/AddOns")),
              (std::vector<std::string>{"Fernpost", "Fernpost/Fernpost.toc", "Fernpost/old.lua"}))
        << c.what;
  }
}

TEST_F(FnpInstallTest, NamesThatLeaveTheFolderAndLinksAreWrittenNowhere) {
  folder_.makeDirs("game/Interface/AddOns");
  // Bad names are skipped one by one while the rest installs. The NUL name needs an explicit
  // length, as a plain literal would end at the NUL. Mode 0120777 marks a symbolic link, 0100644 a
  // regular file.
  std::string package = test::zipArchive({
      {"Fernpost/Fernpost.toc", toc("1.1")},
      {"../x", "escape"},
      {"Fernpost/../x", "escape"},
      {"Fernpost/..\\..\\x", "escape"},
      {"/x", "escape"},
      {"Fernpost//x", "empty element"},
      {"Fernpost/a:b", "stream"},
      {std::string("Fernpost/n\0ul", 11), "nul"},
      {"Fernpost/link", "/etc", false, 0120777},
      {"Fernpost/ok.lua", "fine", false, 0100644},
  });
  ASSERT_FALSE(fnpInstall(root(), package));
  EXPECT_EQ(tree(root()), (std::vector<std::string>{"Interface", "Interface/AddOns", "Interface/AddOns/Fernpost",
                                                    "Interface/AddOns/Fernpost/Fernpost.toc",
                                                    "Interface/AddOns/Fernpost/ok.lua"}));
  // The tree above covers names that land inside the root; this looks one level higher.
  EXPECT_FALSE(platform::fileExists(platform::joinPath(platform::dirName(root()), "x")));
}

}  // namespace
}  // namespace host
