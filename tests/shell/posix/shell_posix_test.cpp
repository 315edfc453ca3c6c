/*
 * Runs the install, uninstall, path comparison and copy-ending code against real files, links and
 * processes in temporary folders. Install and uninstall take no arguments: each test first sets
 * shellSettings() or options(), lays out the folders under the fixture's home, makes the call, and
 * then looks at what is left on disk. Links to a folder outside the removed tree show that a
 * removal stops at the link.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/options.h"
#include "log_capture.h"
#include "platform/app_process.h"
#include "platform/child_program.h"
#include "platform/file_system.h"
#include "platform/folders.h"
#include "platform/system.h"
#include "recorder.h"
#include "shell_fixture.h"
#include "shell/app_paths.h"
#include "shell/app_tree.h"
#include "shell/install.h"
#include "shell/other_copies.h"
#include "shell/shell_settings.h"
#include "shell/uninstall.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using platform::joinPath;

// The comparison is about which file a path leads to, not its spelling or contents: "other" holds
// the same "x" and still differs.
TEST(SamePath, OneFileUnderTwoSpellingsIsTheSame) {
  test::TempFolder folder;
  const std::string file = joinPath(folder.path(), "Corvane");
  platform::writeFile(file, "x");
  fs::create_symlink(file, joinPath(folder.path(), "link"));
  folder.makeDirs("sub");
  EXPECT_TRUE(samePath(file, joinPath(folder.path(), "link")));
  EXPECT_TRUE(samePath(file, joinPath(folder.path(), "sub/../Corvane")));
  platform::writeFile(joinPath(folder.path(), "other"), "x");
  EXPECT_FALSE(samePath(file, joinPath(folder.path(), "other")));
  // A path that leads to no file is the same as none, so a missing file gives false rather than an
  // error.
  EXPECT_FALSE(samePath(file, joinPath(folder.path(), "missing")));
}

TEST(AppTree, NeverDescendsIntoALink) {
  test::TempFolder folder;
  folder.makeDirs("outside");
  platform::writeFile(joinPath(folder.path(), "outside/keep"), "k");
  const std::string dir = joinPath(folder.path(), appDirName());
  platform::makeDirs(joinPath(dir, "tool"));
  // The link sits inside the tree being removed. Following it would delete outside/keep, while
  // removing only the link lets its parent folder go.
  fs::create_directory_symlink(joinPath(folder.path(), "outside"), joinPath(dir, "tool/linked"));
  fs::create_directory_symlink(joinPath(folder.path(), "outside"), joinPath(folder.path(), "alias"));
  // The result is false when the removal succeeded, as the next check confirms.
  EXPECT_FALSE(removeAppTree(dir));
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(platform::readFile(joinPath(folder.path(), "outside/keep")).value, "k");
}

class PosixShellTest : public test::ShellFixture {
 protected:
  std::string desktopFile(const char* name) const { return home_.path(std::string("config/autostart/") + name); }
};

TEST_F(PosixShellTest, InstallCopiesTheProgramAndWritesTheAutostartEntry) {
  test::TempFolder downloads;
  const std::string exe = joinPath(downloads.path(), "Corvane");
  platform::writeFile(exe, "program bytes");
  // installSelf copies the file named here, so a few known bytes can take the place of the running
  // program.
  shellSettings().exePath = exe;
  platform::makeDirs(home_.path("config/autostart"));
  // An autostart entry under the earlier name is present beforehand; the install must remove it,
  // or both would start at logon.
  platform::writeFile(desktopFile("harbolt.desktop"), "[Desktop Entry]\n");
  platform::makeDirs(appDir());

  const std::string target = installSelf();
  EXPECT_EQ(target, joinPath(appDir(), "Corvane"));
  EXPECT_EQ(platform::readFile(target).value, "program bytes");
  // The source file was written but never marked executable, so the permission has to come from
  // the install itself.
  EXPECT_EQ(::access(target.c_str(), X_OK), 0);
  // The line breaks on both sides make this match a whole line: the quoted target path with no
  // arguments after it.
  EXPECT_NE(platform::readFile(desktopFile("corvane.desktop")).value.find("\nExec=\"" + target + "\"\n"),
            std::string::npos);
  EXPECT_FALSE(platform::fileExists(desktopFile("harbolt.desktop")));
}

TEST_F(PosixShellTest, UninstallRemovesTheFolderAndEntryButNothingBehindALink) {
  test::LogCapture log;
  test::TempFolder outside;
  platform::writeFile(joinPath(outside.path(), "keep"), "k");
  const std::string dir = appDir();
  platform::makeDirs(toolsDirIn(dir));
  platform::writeFile(joinPath(dir, "relay.json"), "{}");
  fs::create_directory_symlink(outside.path(), joinPath(dir, "linked"));
  // The folder under the earlier name goes with the current one.
  platform::makeDirs(oldAppDir());
  platform::makeDirs(home_.path("config/autostart"));
  platform::writeFile(desktopFile("corvane.desktop"), "[Desktop Entry]\n");
  shellSettings().exePath = joinPath(outside.path(), "Corvane");  // outside the install folder: no hand-over
  options().uninstall = true;
  options().uninstallConfirmed = true;

  // True says that this start was an uninstall and has been dealt with, whether or not anything
  // was removed; the test below gets true for a refusal, too.
  EXPECT_TRUE(runUninstall());
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_FALSE(fs::exists(oldAppDir()));
  EXPECT_FALSE(platform::fileExists(desktopFile("corvane.desktop")));
  EXPECT_EQ(platform::readFile(joinPath(outside.path(), "keep")).value, "k");
  EXPECT_TRUE(log.has("Corvane 遠端：Corvane 遠端已經移除完成。謝謝您的使用！（確定）"));
}

TEST_F(PosixShellTest, UninstallWithoutConfirmationAsksAndStops) {
  test::LogCapture log;
  platform::makeDirs(appDir());
  options().uninstall = true;
  options().uninstallConfirmed = false;
  EXPECT_TRUE(runUninstall());  // no desktop to ask on: the answer is No
  EXPECT_TRUE(fs::exists(appDir()));
  options().uninstall = false;
  // Without the uninstall option the call returns false, which lets a caller carry on with a
  // normal start.
  EXPECT_FALSE(runUninstall());
}

// Both programs are copies of one child program with the same arguments, so only the file name can
// decide which of them is ended.
TEST(OtherCopies, EndsCopiesByNameAndSparesOthers) {
  test::TempFolder folder;
  const std::string child = platform::testing::childProgram();
  const std::string copy = joinPath(folder.path(), "Corvane"), other = joinPath(folder.path(), "helper");
  for (const auto& path : {copy, other}) {
    platform::writeFile(path, platform::readFile(child).value);
    platform::markExecutable(path);
  }
  platform::ProcessSpec spec;
  spec.args = {"sleep", "20000"};
  spec.output = platform::OutputMode::Discard;
  spec.program = copy;
  auto copyRun = platform::startProcess(spec);
  spec.program = other;
  auto otherRun = platform::startProcess(spec);
  // Both must be running before the call, otherwise there would be no copy to end.
  ASSERT_TRUE(copyRun.ok() && otherRun.ok());
  endOtherCopies();
  // A child ended by a signal reports 128 plus its number: 128 + 9 = 137 for SIGKILL, which sets
  // it apart from a child that finished by itself.
  EXPECT_EQ(copyRun.value->wait().value, 128 + SIGKILL);
  otherRun.value->kill();
  EXPECT_EQ(otherRun.value->wait().value, 128 + SIGKILL);
}

}  // namespace
}  // namespace host
