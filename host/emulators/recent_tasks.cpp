// Reading the device's "dumpsys activity recents" report; kept apart from the clean-up that acts on it.
#include "base/strings.h"
#include "emulators/clean_recents.h"

namespace host {

namespace {

bool isPackageName(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool isTaskId(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool isTaskLine(std::string_view line) { return contains(line, "TaskRecord{") || contains(line, "Task{"); }

}  // namespace

std::vector<task> parseRecentTasks(std::string_view report) {
  std::vector<task> tasks;
  for (const auto& rawLine : split(report, '\n')) {
    std::string_view line = trimSpace(rawLine);
    if (!isTaskLine(line)) continue;
    std::string pkg, id;
    bool pkgFound = false, recordSeen = false, idFound = false;
    for (const auto& tok : fields(line)) {
      if (startsWith(tok, "A=")) {
        std::string value = tok.substr(2);
        size_t colon = value.find(':');
        pkg = colon == std::string::npos ? value : value.substr(colon + 1);
        pkgFound = true;
      } else if (startsWith(tok, "I=") && !pkgFound) {
        std::string value = tok.substr(2);
        size_t slash = value.find('/');
        if (slash != std::string::npos && slash > 0) {
          pkg = value.substr(0, slash);
          pkgFound = true;
        }
      }
      // The id is the "#N" right after the record's opening ("Task{hash #N" or "TaskRecord{hash #N");
      // a "#N:" before the record is the task's position in the list, not its id.
      if (contains(tok, "TaskRecord{") || contains(tok, "Task{")) {
        recordSeen = true;
      } else if (recordSeen && !idFound && startsWith(tok, "#")) {
        id = tok.substr(1);
        if (!id.empty() && id.back() == ':') id.pop_back();
        idFound = true;
      }
    }
    if (!pkgFound) continue;
    if (!isPackageName(pkg)) continue;
    if (idFound && !isTaskId(id)) continue;
    tasks.push_back({id, pkg});
  }
  return tasks;
}

}  // namespace host
