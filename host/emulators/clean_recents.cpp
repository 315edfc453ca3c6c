#include "emulators/clean_recents.h"

#include <set>

#include "base/strings.h"
#include "core/adb.h"
#include "core/foreground.h"

namespace host {

bool keptPackage(const std::string& pkg) {
  static const char* const kept[] = {
      "android",          "com.android.systemui",    "com.android.launcher", "com.android.inputmethod",
      "com.android.phone", "com.android.providers.", "com.android.shell",    "com.android.keychain",
      "com.google.android.gms", "com.google.android.gsf", "com.ldmnq.", "com.mumu.",
      "com.netease.mumu", "com.netease.nemu",        "com.ld.",
  };
  // Entries match as prefixes, so com.android.launcher also keeps com.android.launcher3.
  for (const char* prefix : kept)
    if (startsWith(pkg, prefix)) return true;
  return false;
}

int cleanRecents(const std::string& serial) {
  std::string foreground = queryFgPkg(serial).pkg;
  AdbOutput report = adbRun({"-s", serial, "shell", "dumpsys", "activity", "recents"});
  if (report.err) return 0;
  std::set<std::string> stopped;
  for (const auto& t : parseRecentTasks(report.out)) {
    if (t.pkg == foreground || keptPackage(t.pkg)) continue;
    // Two tasks of one package cause one force-stop but two removals, and add 1 to the result,
    // which counts packages.
    if (stopped.insert(t.pkg).second) adbRun({"-s", serial, "shell", "am", "force-stop", t.pkg});
    if (!t.id.empty()) adbRun({"-s", serial, "shell", "cmd", "activity", "remove-task", t.id});
  }
  return static_cast<int>(stopped.size());
}

}  // namespace host
