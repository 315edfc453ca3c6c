#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace host {

// The full program paths of the processes that own the game's windows (a window's exe beginning "wow"):
// from the desktop's window list, or what a test sets (null: the window list again).
using GameImagesFn = std::vector<std::string> (*)();
void setGameImageSource(GameImagesFn fn);

// Guards the read-modify-write of "wowdirs.json".
extern std::mutex wowRootsLock;

// The folders of the running game processes; the same folder may come more than once.
std::vector<std::string> findWowRoots();

// Every root a game was ever seen running from ("wowdirs.json"), with those running now added to it.
std::vector<std::string> knownWowRoots();

// The roots to serve: the known ones, then the "_*_" folders of the usual install places, each holding
// "Interface" or "WTF", without duplicates (letter case ignored).
std::vector<std::string> fnpRoots();

// Whether a game process runs from root.
bool wowRunningIn(const std::string& root);

// root with "." and ".." elements resolved and separators made uniform, for comparisons.
std::string cleanPath(const std::string& path);

}  // namespace host
