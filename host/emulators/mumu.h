#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulators/console.h"

namespace host {

// One MuMu VM as MuMuManager reports it.
struct mumuVM {
  std::string Index;
  std::string Name;
  bool AndroidUp = false;
  bool ProcessUp = false;
  std::string AdbIP;
  int AdbPort = 0;
  int Pid = 0;
};

// Full path of MuMuManager; empty when MuMu was not found.
extern std::string mumuManagerPath;

std::string findMuMu();
ConsoleOutput mumuRun(const std::vector<std::string>& args);
// VM index to record for an "info" report, which is an object of records or one record.
std::map<int, mumuVM> parseMuMuInfo(const std::string& text);
// The "errcode" of MuMuManager's answer to a control command; 0 when the answer names none.
int mumuErrcode(std::string_view answer);
// Nothing when the manager could not be run.
std::optional<std::map<int, mumuVM>> mumuInfo();
// Runs "control -v N op" for device index (VM index + 300).
ConsoleOutput mumuControl(int index, const std::string& op);

// Brings the MuMu devices up to date; the caller holds devMu.
void refreshMuMuLocked();

}  // namespace host
