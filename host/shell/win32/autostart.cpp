/*
 * Keeps the program's entry under the current user's Run key, which Windows starts at sign-in.
 */
#include "shell/autostart.h"

#include "platform/registry.h"

namespace host {

namespace {

constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

}  // namespace

void writeAutostart(const std::string& target) {
  // The quotes keep a path with spaces whole; the old entry goes only when this result tests
  // false.
  if (platform::regSetString(platform::RegRoot::CurrentUser, kRunKey, "Corvane", "\"" + target + "\"")) return;
  removeFormerAutostart();
}

void removeAutostart() {
  platform::regDeleteValue(platform::RegRoot::CurrentUser, kRunKey, "Corvane");
  removeFormerAutostart();
}

void removeFormerAutostart() { platform::regDeleteValue(platform::RegRoot::CurrentUser, kRunKey, "Harbolt"); }

}  // namespace host
