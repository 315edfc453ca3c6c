#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "game/addon_update.h"
#include "game/game_times.h"
#include "game/wow_roots.h"
#include "platform/folders.h"
#include "platform/system.h"
#include "relay/relay_state.h"
#include "support/test_folder.h"

namespace host::test {

// The program paths the window code would report for running games; tests fill it.
inline std::mutex runningImagesMu;
inline std::vector<std::string> runningImages;
inline std::vector<std::string> runningGameImages() {
  std::lock_guard lock(runningImagesMu);
  return runningImages;
}
inline void setRunningGames(std::vector<std::string> images) {
  std::lock_guard lock(runningImagesMu);
  runningImages = std::move(images);
}

// A private data folder, game folders to scan, and the game companion's process-wide state reset around
// each test.
class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedTimes_ = gameTimes();
    savedData_ = platform::getEnv(kDataVar).value_or("");
    platform::setEnv(kDataVar, data_.path());
    ASSERT_FALSE(platform::makeDirs(platform::appDataDir()));
    gameTimes().scanFolders = {};
    setRunningGames({});
    setGameImageSource(runningGameImages);
    resetFnpState();
  }
  void TearDown() override {
    setGameImageSource(nullptr);
    setRunningGames({});
    gameTimes() = savedTimes_;
    platform::setEnv(kDataVar, savedData_);
    setRelayCurrent({});
    resetFnpState();
  }

  static void resetFnpState() {
    std::lock_guard lock(fnpLock);
    fnpCurrent() = fnpState{};
  }

  // A game root under the folder of roots, with an Interface folder.
  std::string makeRoot(const std::string& name) {
    roots_.makeDirs(name + "/Interface");
    return platform::joinPath(roots_.path(), name);
  }
  static void writeFileAt(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::u8path(platform::dirName(path)));
    ASSERT_FALSE(platform::writeFile(path, text));
  }
  std::string dataFile(const std::string& name) const { return platform::joinPath(platform::appDataDir(), name); }
  const std::string& rootsFolder() const { return roots_.path(); }

#ifdef _WIN32
  static constexpr const char* kDataVar = "LOCALAPPDATA";
#else
  static constexpr const char* kDataVar = "XDG_DATA_HOME";
#endif

 private:
  TempFolder data_;
  TempFolder roots_;
  gameTiming savedTimes_;
  std::string savedData_;
};

}  // namespace host::test
