// The uninstall copy's self-delete with the system's own cmd: the copy sits in the user's temporary folder,
// whose path holds the user's name, and a name may hold "%", "!" or "&".
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/file_system.h"
#include "platform/folders.h"
#include "platform/system.h"
#include "shell/self_delete.h"
#include "shell/sys_programs.h"
#include "test_folder.h"

namespace host {
namespace {

TEST(SelfDelete, TheSystemsCmdDeletesTheCopyInAFolderCmdWouldExpand) {
  setSysProgramFolder("");  // the real cmd
  test::TempFolder temp;
  for (const char* user : {"100%PATH%", "a!b&c (x)", "%USERNAME%^"}) {
    SCOPED_TRACE(user);
    const std::string folder = platform::joinPath(temp.path(), user);
    ASSERT_FALSE(platform::makeDirs(folder));
    const std::string copy = platform::joinPath(folder, "Corvane_uninstall.exe");
    ASSERT_FALSE(platform::writeFile(copy, "copy"));
    const std::string bystander = platform::joinPath(folder, "other.txt");
    ASSERT_FALSE(platform::writeFile(bystander, "stays"));
    deleteOwnCopy(copy);
    for (int i = 0; i < 150 && platform::fileExists(copy); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(platform::fileExists(copy));
    EXPECT_TRUE(platform::fileExists(bystander));
  }
}

}  // namespace
}  // namespace host
