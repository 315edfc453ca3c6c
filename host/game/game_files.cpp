/*
 * Builds paths in the host's data folder and replaces files through a ".part" neighbour.
 */
#include "game/game_files.h"

#include "platform/folders.h"
#include "platform/system.h"

namespace host {

std::string gameFile(const std::string& name) { return platform::joinPath(platform::appDataDir(), name); }

Error replaceFile(const std::string& path, std::string_view data) {
  if (Error err = platform::makeDirs(platform::dirName(path))) return err;
  std::string part = path + ".part";
  if (Error err = platform::writeFile(part, data)) {
    // A failed write can leave a partial file behind; path itself still holds its old content.
    platform::removeFile(part);
    return err;
  }
  if (Error err = platform::renameFile(part, path)) {
    platform::removeFile(part);
    return err;
  }
  return Error();
}

}  // namespace host
