/*
 * Gathers the folders the game runs or ran from and tells whether it runs from a given one now.
 * Program paths come from a replaceable source, and findWowRoots cuts each down to its folder.
 * knownWowRoots merges those folders into the saved JSON list under wowRootsLock; fnpRoots then
 * filters that list and adds what it finds in the scan folders.
 */
#include "game/wow_roots.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "base/json.h"
#include "base/log.h"
#include "base/strings.h"
#include "desktop/windows_list.h"
#include "game/game_files.h"
#include "game/game_window.h"
#include "game/game_times.h"
#include "game/wowdirs_file.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace host {

std::mutex wowRootsLock;

namespace {

// The program files behind the listed windows whose program name begins with "wow".
std::vector<std::string> gameWindowImages() {
  std::vector<std::string> images;
  for (const auto& win : desktop::listWindows()) {
    if (toLower(win.exe).rfind("wow", 0) != 0) continue;
    if (auto h = desktop::parseWindowId(win.id)) images.push_back(windowImagePath(*h));
  }
  return images;
}

std::atomic<GameImagesFn> gameImages{gameWindowImages};

std::vector<std::string> readKnownRoots(const std::string& path) {
  auto text = platform::readFile(path);
  if (!text.ok()) return {};
  return parseWowDirsFile(text.value);
}

bool isDir(const std::string& path) {
  auto info = platform::statPath(path);
  return info.ok() && info.value.isDir;
}

}  // namespace

void setGameImageSource(GameImagesFn fn) { gameImages.store(fn ? fn : gameWindowImages); }

std::vector<std::string> findWowRoots() {
  std::vector<std::string> roots;
  for (const auto& image : gameImages.load()())
    if (!image.empty()) roots.push_back(platform::dirName(image));
  return roots;
}

// The lock spans the read, the merge and the write, so two callers cannot overwrite each other's
// additions. The mutex is not recursive: a caller must not already hold it.
std::vector<std::string> knownWowRoots() {
  std::lock_guard lock(wowRootsLock);
  std::string path = gameFile("wowdirs.json");
  std::vector<std::string> list = readKnownRoots(path);
  bool grown = false;
  for (const auto& root : findWowRoots()) {
    if (std::find(list.begin(), list.end(), root) != list.end()) continue;
    list.push_back(root);
    grown = true;
  }
  if (grown) {
    // A failed save is only logged. The returned list still has the new roots, and a later call
    // adds them again if the game is still running.
    if (Error err = replaceFile(path, jsonWrite(Json(list)))) logLine(err.text());
  }
  return list;
}

std::vector<std::string> fnpRoots() {
  std::vector<std::string> out;
  std::set<std::string> seen;
  auto consider = [&](const std::string& root) {
    if (root.empty() || seen.count(toLower(root))) return;
    // A remembered root whose game folders are gone is left out here but stays in the saved list.
    if (!isDir(platform::joinPath(root, "Interface")) && !platform::fileExists(platform::joinPath(root, "WTF"))) return;
    seen.insert(toLower(root));
    out.push_back(root);
  };
  for (const auto& root : knownWowRoots()) consider(root);
  for (const auto& folder : gameTimes().scanFolders) {
    auto entries = platform::listDir(folder);
    if (!entries.ok()) continue;
    std::vector<std::string> names;
    // The length test keeps front() and back() off an empty name and also refuses a lone "_".
    for (const auto& e : entries.value)
      if (e.infoOk && e.info.isDir && e.name.size() >= 2 && e.name.front() == '_' && e.name.back() == '_')
        names.push_back(e.name);
    // Sorted, so the order of the roots does not hang on how the system lists a folder.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) consider(platform::joinPath(folder, name));
  }
  return out;
}

std::string cleanPath(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  bool absolute = !p.empty() && p.front() == '/';
  std::vector<std::string> parts;
  for (const auto& part : split(p, '/', false)) {
    if (part == ".") continue;
    // A ".." removes the element before it, but a leading ".." of a relative path has nothing to
    // remove and stays: "a/../../b" becomes "../b".
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      continue;
    }
    // Nothing lies above the top of an absolute path, so "/../x" becomes "/x".
    if (part == ".." && absolute) continue;
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  return out.empty() ? "." : out;
}

bool wowRunningIn(const std::string& root) {
  // Both sides are cleaned and compared without regard to case, so "C:\Games\X" matches
  // "c:/games/./x".
  std::string want = cleanPath(root);
  for (const auto& running : findWowRoots())
    if (equalFold(cleanPath(running), want)) return true;
  return false;
}

}  // namespace host
