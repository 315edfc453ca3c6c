/*
 * Finds the emulator installations at start-up and records them in options().ldpath, ldInstalls
 * and mumuManagerPath, which the command and refresh code reads later.
 */
#include "emulators/ldfind.h"

#include "base/log.h"
#include "core/options.h"
#include "emulators/mumu.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace host {

std::string findLDVer(const std::string& version, const std::string& fallback) {
  std::vector<std::string> candidates;
  // Candidates are added in order of preference: the configured folder, the registry, then the
  // usual folders on each drive. The first that holds ldconsole wins. The configured folder counts
  // for version 9 only, so it is not taken for a 14.
  if (version == "9" && !options().ldpath.empty()) candidates.push_back(options().ldpath);
  for (auto root : {platform::RegRoot::CurrentUser, platform::RegRoot::LocalMachine}) {
    for (const char* key : {"Software\\leidian\\LDPlayer", "Software\\WOW6432Node\\leidian\\LDPlayer"}) {
      auto dir = platform::regReadString(root, key + version, "InstallDir");
      if (dir && !dir->empty()) candidates.push_back(*dir);
    }
  }
  for (const auto& drive : platform::installDrives())
    for (const char* folder : {"\\LDPlayer\\LDPlayer", "\\Program Files\\LDPlayer\\LDPlayer", "\\leidian\\LDPlayer"})
      candidates.push_back(drive + folder + version);
  for (const auto& dir : candidates)
    if (platform::fileExists(ldconsolePath(dir))) return dir;
  return fallback;
}

std::vector<ldInst> findLDPlayers() {
  std::vector<ldInst> found;
  std::string ld9 = findLDVer("9", "");
  if (!ld9.empty()) found.push_back({ld9, 0, ""});
  std::string ld14 = findLDVer("14", "");
  // Base 200 puts these instances at 200 to 299, clear of the phones (100 to 199) and of MuMu
  // (from 300).
  if (!ld14.empty()) found.push_back({ld14, 200, "雷電14・"});
  if (found.empty()) found.push_back({options().ldpath, 0, ""});
  return found;
}

void discoverEmulators() {
  options().ldpath = findLDVer("9", options().ldpath);
  ldInstalls = findLDPlayers();
  mumuManagerPath = findMuMu();
  for (const auto& inst : ldInstalls) logf("找到雷電：{}（編號從 {} 開始）", inst.Path, inst.Base);
}

}  // namespace host
