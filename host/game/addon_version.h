#pragma once

#include <string>
#include <string_view>

namespace host {

// The add-on's version as the upkeep compares it: major, minor and a trailing letter (a = 1 ... z = 26).
struct fnpVersion {
  long long major = 0;
  long long minor = 0;
  int letter = 0;
  bool operator==(const fnpVersion&) const = default;
};

// "2.3b" → (2, 3, 2); a missing or non-integer part counts as 0.
fnpVersion fnpSplit(std::string_view version);

// Whether a is a later version than b.
bool fnpNewer(std::string_view a, std::string_view b);

// Whether an installed version has the form the upkeep may replace (digits, a point, digits, a letter or not).
bool fnpReplaceable(std::string_view version);

struct fnpInstallState {
  std::string version;  // empty when not installed, "?" when the table of contents names none
  bool nested = false;  // the table of contents sits one folder deeper than the game expects
};

// The add-on in one game root.
fnpInstallState fnpInstalled(const std::string& root);
// The version a table of contents names on its "## Version:" line; "?" when none.
std::string fnpTocVersion(std::string_view toc);

// The folders of one root that the upkeep uses.
std::string fnpInterfaceDir(const std::string& root);
std::string fnpAddOnsDir(const std::string& root);
std::string fnpAddonDir(const std::string& root);
std::string fnpBackupDir(const std::string& root);

}  // namespace host
