#pragma once

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace host::test {

// The names of this process's threads (at most 15 characters each, as the system keeps them).
inline std::vector<std::string> threadNames() {
  std::vector<std::string> names;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
      std::string name;
      if (std::getline(comm, name)) names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

// The program names of this process's live children.
inline std::vector<std::string> childNames() {
  std::vector<std::string> names;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream children(std::string("/proc/self/task/") + e->d_name + "/children");
      for (int pid; children >> pid;) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        if (std::getline(comm, name)) names.push_back(name);
      }
    }
    closedir(dir);
  }
  return names;
}

// Waits, at most limit, until no thread's name matches busyThread and no child runs the program child: what
// the host started in the background (a viewer's first keyboard query, a session's end) has finished. True
// when so.
inline bool waitQuiet(const std::function<bool(const std::string&)>& busyThread, const std::string& child,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    bool quiet = true;
    for (const auto& name : threadNames()) quiet = quiet && !busyThread(name);
    for (const auto& name : childNames()) quiet = quiet && name != child;
    if (quiet) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace host::test
