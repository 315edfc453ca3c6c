#include <string>

#include "platform/system.h"

namespace host::platform {

namespace {

bool isSeparator(char c) { return c == pathSeparator || c == '/'; }

}  // namespace

std::string joinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  if (isSeparator(a.back())) return a + b;
  return a + pathSeparator + b;
}

std::string baseName(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && isSeparator(path[end - 1])) --end;
  if (end == 0) return path.empty() ? std::string() : std::string(1, path[0]);
  size_t start = end;
  while (start > 0 && !isSeparator(path[start - 1])) --start;
  // "C:name" on Windows: the drive is not part of the name.
  if (pathSeparator == '\\' && start == 0 && end >= 2 && path[1] == ':') start = 2;
  if (start == end) return std::string(1, pathSeparator);
  return path.substr(start, end - start);
}

std::string dirName(const std::string& path) {
  // The root that no parent goes above: "/" here; "C:" or "C:\\" on Windows.
  size_t root = 0;
  if (pathSeparator == '\\' && path.size() >= 2 && path[1] == ':') root = 2;
  if (root < path.size() && isSeparator(path[root])) ++root;
  size_t end = path.size();
  while (end > root && isSeparator(path[end - 1])) --end;
  while (end > root && !isSeparator(path[end - 1])) --end;
  while (end > root && isSeparator(path[end - 1])) --end;
  if (end == 0) return ".";
  return path.substr(0, end);
}

}  // namespace host::platform
