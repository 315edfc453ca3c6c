#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// One recent task of an Android device.
struct task {
  std::string id;   // digits, or empty when the line named none
  std::string pkg;  // a package name: ASCII letters, digits, "_" and "."
};

// The tasks of a "dumpsys activity recents" report, in report order. The report is the device's word: an
// app picks its own task affinity, so a task whose package or id is not plainly a package name or a number
// is left out, and nothing from the report can change a shell command built from these.
std::vector<task> parseRecentTasks(std::string_view report);

// True when the package is kept by clean-up whatever runs (system, launcher, keyboard, emulator services).
bool keptPackage(const std::string& pkg);

// Force-stops every app in the device's recent tasks but the foreground one and the kept ones, and removes
// their tasks; gives the number of apps stopped.
int cleanRecents(const std::string& serial);

}  // namespace host
