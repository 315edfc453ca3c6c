/*
 * Splits add-on version strings into parts that can be ordered, and finds the version installed
 * under a game root by reading its table of contents from disk at each call. The folder helpers
 * build on one another from the root down, so a changed folder name carries through to
 * fnpInstalled.
 */
#include "game/addon_version.h"

#include "base/regex.h"
#include "base/strings.h"
#include "platform/system.h"

namespace host {

namespace {

// Only whole integers count; "3.x" or a third point makes the part 0.
long long partOf(std::string_view s) { return parseInt(s).value_or(0); }

const Regex& versionLine() {
  static const Regex re = Regex::compile(R"((?m)^##\s*Version:\s*(\S+))").value;
  return re;
}

}  // namespace

fnpVersion fnpSplit(std::string_view version) {
  std::string_view v = trimSpace(version);
  fnpVersion out;
  // The letter comes off first, since a minor part of "3b" is no integer and would count as 0;
  // "2.3b" leaves "2.3" and letter 2.
  if (!v.empty() && v.back() >= 'a' && v.back() <= 'z') {
    out.letter = v.back() - 'a' + 1;
    v.remove_suffix(1);
  }
  size_t dot = v.find('.');
  out.major = partOf(v.substr(0, dot));
  if (dot != std::string_view::npos) out.minor = partOf(v.substr(dot + 1));
  return out;
}

// Parts compare as numbers, so "2.10" is newer than "2.9"; "2.3a" is newer than "2.3", whose
// letter is 0.
bool fnpNewer(std::string_view a, std::string_view b) {
  fnpVersion x = fnpSplit(a), y = fnpSplit(b);
  if (x.major != y.major) return x.major > y.major;
  if (x.minor != y.minor) return x.minor > y.minor;
  return x.letter > y.letter;
}

// The anchors refuse both special results of fnpInstalled, "?" and the empty version.
bool fnpReplaceable(std::string_view version) {
  static const Regex re = Regex::compile(R"(^\d+\.\d+[a-z]?$)").value;
  return re.contains(version);
}

std::string fnpInterfaceDir(const std::string& root) { return platform::joinPath(root, "Interface"); }
std::string fnpAddOnsDir(const std::string& root) { return platform::joinPath(fnpInterfaceDir(root), "AddOns"); }
std::string fnpAddonDir(const std::string& root) { return platform::joinPath(fnpAddOnsDir(root), "Fernpost"); }
std::string fnpBackupDir(const std::string& root) {
  return platform::joinPath(fnpInterfaceDir(root), ".fnp_backup");
}

fnpInstallState fnpInstalled(const std::string& root) {
  std::string dir = fnpAddonDir(root);
  fnpInstallState state;
  auto toc = platform::readFile(platform::joinPath(dir, "Fernpost.toc"));
  if (!toc.ok()) {
    toc = platform::readFile(platform::joinPath(platform::joinPath(dir, "Fernpost"), "Fernpost.toc"));
    if (!toc.ok()) return state;
    state.nested = true;
  }
  state.version = fnpTocVersion(toc.value);
  return state;
}

std::string fnpTocVersion(std::string_view toc) {
  auto m = versionLine().find(toc);
  return m ? (*m)[1] : "?";
}

}  // namespace host
