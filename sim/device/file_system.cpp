/*
 * Keeps a device's files in a sorted map and its folders in a sorted set, both keyed by full
 * normalized path. Public methods normalize the paths they are given before lookup, so different
 * spellings of one path reach the same entry. Folders are separate entries rather than being
 * inferred from files, which lets empty ones exist. The sorted order is what allows remove() to
 * erase a subtree as one contiguous range.
 */
#include "device/file_system.h"

#include <ctime>

namespace devicesim {

namespace {
constexpr uint32_t kRegular = 0100000;
constexpr uint32_t kDirectory = 0040000;

std::string parentOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}
}  // namespace

FileSystem::FileSystem() {
  for (const char* dir : {"/sdcard/Download", "/sdcard/Pictures/Screenshots", "/data/local/tmp"}) makeDirectories(dir);
}

// Collapses repeated slashes, drops trailing ones, maps the emulated storage root to /sdcard and
// makes the result absolute. "/storage/emulated/0/Download//a.txt" becomes
// "/sdcard/Download/a.txt", and an empty path becomes "/".
std::string FileSystem::normalize(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  // 19 is the length of "/storage/emulated/0". This runs after the slashes are collapsed, so
  // doubled slashes don't hide the prefix.
  if (out.rfind("/storage/emulated/0", 0) == 0) out = "/sdcard" + out.substr(19);
  if (out.empty() || out[0] != '/') out = "/" + out;
  return out;
}

FileSystem::Stat FileSystem::stat(const std::string& rawPath) const {
  std::string path = normalize(rawPath);
  Stat st;
  if (auto it = files_.find(path); it != files_.end()) {
    st.exists = true;
    st.size = it->second.bytes.size();
    st.mode = kRegular | it->second.mode;
    st.mtime = it->second.mtime;
  } else if (dirs_.count(path)) {
    st.exists = true;
    st.directory = true;
    // Folders store no attributes of their own: mode and size are fixed, and mtime stays 0.
    st.mode = kDirectory | 0771;
    st.size = 4096;
  }
  return st;
}

bool FileSystem::isFile(const std::string& path) const { return files_.count(normalize(path)) > 0; }

bool FileSystem::isDirectory(const std::string& path) const { return dirs_.count(normalize(path)) > 0; }

std::optional<std::string> FileSystem::read(const std::string& path) const {
  auto it = files_.find(normalize(path));
  if (it == files_.end()) return std::nullopt;
  return it->second.bytes;
}

void FileSystem::write(const std::string& rawPath, std::string bytes, uint32_t mode, uint32_t mtime) {
  std::string path = normalize(rawPath);
  makeDirectories(parentOf(path));
  File& f = files_[path];
  f.bytes = std::move(bytes);
  // Only permission bits are stored. stat() adds the file type back, so a caller may pass a full
  // st_mode.
  f.mode = mode & 07777;
  f.mtime = mtime ? mtime : static_cast<uint32_t>(std::time(nullptr));
}

bool FileSystem::remove(const std::string& rawPath) {
  std::string path = normalize(rawPath);
  if (files_.erase(path)) return true;
  if (!dirs_.count(path)) return false;
  // The trailing slash limits the range to real descendants: removing /sdcard/a leaves /sdcard/ab
  // alone.
  std::string prefix = path + "/";
  for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.rfind(prefix, 0) == 0;) it = files_.erase(it);
  for (auto it = dirs_.lower_bound(prefix); it != dirs_.end() && it->rfind(prefix, 0) == 0;) it = dirs_.erase(it);
  dirs_.erase(path);
  return true;
}

void FileSystem::makeDirectories(const std::string& rawPath) {
  std::string path = normalize(rawPath);
  // Walks up to the root and inserts each ancestor, so a folder never exists without its parents.
  while (path != "/" && !path.empty()) {
    dirs_.insert(path);
    path = parentOf(path);
  }
  dirs_.insert("/");
}

std::vector<std::string> FileSystem::list(const std::string& rawDir) const {
  std::string dir = normalize(rawDir);
  std::string prefix = dir == "/" ? "/" : dir + "/";
  std::set<std::string> names;
  // Returns the name only for a direct child of the folder. With prefix "/sdcard/",
  // "/sdcard/a.txt" gives "a.txt", while "/sdcard/Download/b" and the folder itself give an empty
  // string, which the loops skip.
  auto childName = [&](const std::string& path) -> std::string {
    if (path.size() <= prefix.size() || path.rfind(prefix, 0) != 0) return {};
    std::string rest = path.substr(prefix.size());
    return rest.find('/') == std::string::npos ? rest : std::string();
  };
  for (const auto& [path, file] : files_) {
    if (auto name = childName(path); !name.empty()) names.insert(name);
  }
  for (const auto& path : dirs_) {
    if (auto name = childName(path); !name.empty()) names.insert(name);
  }
  return {names.begin(), names.end()};
}

std::vector<std::pair<std::string, uint64_t>> FileSystem::allFiles() const {
  std::vector<std::pair<std::string, uint64_t>> out;
  for (const auto& [path, file] : files_) out.emplace_back(path, file.bytes.size());
  return out;
}

}  // namespace devicesim
