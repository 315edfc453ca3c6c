#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace host {

// What the application shell takes from its surroundings, and its waits, gathered so tests can shorten the
// waits and stand in for the process's own start and end.
struct ShellSettings {
  using ms = std::chrono::milliseconds;

  // The running executable; empty: the real one.
  std::string exePath;
  // Whether this process runs elevated.
  std::function<bool()> elevated;
  // Starts a copy of the host (the installed or updated executable) on its own.
  std::function<Error(const std::string& exe, const std::vector<std::string>& args)> startExe;
  // Ends the process.
  std::function<void(int code)> exitProcess;
  // Shows a message box with the program's caption and gives the pressed button.
  std::function<int(const std::string& text, unsigned flags)> messageBox;

  // Self-update.
  std::string manifestBase;  // empty: the built-in relay
  ms firstCheck = std::chrono::minutes(2);
  ms checkPeriod = std::chrono::minutes(10);
  ms downloadStall = std::chrono::seconds(120);  // a download that receives nothing this long ends

  // Pauses.
  ms afterKill = std::chrono::seconds(1);
  ms beforeElevatedExit = ms(500);
  ms uninstallSettle = ms(1500);
  ms folderRetry = std::chrono::seconds(1);
  ms oldFolderRetry = std::chrono::seconds(3);
  ms rebootWait = std::chrono::seconds(15);  // Linux: from the phone's confirmed request to the restart

  // The account prompts.
  int onlinePolls = 60;
  ms onlinePoll = std::chrono::seconds(2);
  ms promptSettle = std::chrono::seconds(3);
  std::vector<ms> promptLater{std::chrono::minutes(10), std::chrono::minutes(50)};
  int codePolls = 30;
  ms codePoll = ms(200);
  ms logoutPause = ms(1500);
  ms ownerRefresh = std::chrono::seconds(3);
};

ShellSettings& shellSettings();

// The running executable (shellSettings().exePath when set).
std::string runningExe();
bool runsElevated();
int showBox(const std::string& text, unsigned flags);


}  // namespace host
