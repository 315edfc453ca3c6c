#include "game/game_times.h"

#include "shell/account_site.h"

namespace host {

namespace {

// Where the game is usually installed, on each drive a PC is likely to keep it on.
std::vector<std::string> defaultScanFolders() {
  static const char* const kFolders[] = {"\\Program Files (x86)\\World of Warcraft", "\\Program Files\\World of Warcraft",
                                         "\\World of Warcraft", "\\Games\\World of Warcraft",
                                         "\\Battle.net\\World of Warcraft"};
  std::vector<std::string> out;
  for (char drive = 'C'; drive <= 'G'; ++drive)
    for (const char* folder : kFolders) out.push_back(std::string(1, drive) + ":" + folder);
  return out;
}

gameTiming defaults() {
  gameTiming t;
  t.manifestBase = accountSite();
  t.scanFolders = defaultScanFolders();  // names no folder on Linux, where the game does not run
  return t;
}

}  // namespace

gameTiming& gameTimes() {
  static gameTiming t = defaults();
  return t;
}

}  // namespace host
