/*
 * Answers the am, pm and cmd shell commands of a simulated device from its Device record. Each
 * handler takes the split command line with the tool name at index 0, changes or reads the device
 * state, and returns the output text with an exit code. serviceCommand drops its first word and
 * passes the rest to the same code that serves am and pm, so both spellings have the same effect.
 * What the commands did is appended to lists on the device, which can be read back later.
 */
#include <algorithm>

#include "device/device.h"
#include "device/shell.h"

namespace devicesim {

namespace {

// Returns the word after the first match of option, or an empty string when the option is absent
// or is the last word.
std::string optionValue(const std::vector<std::string>& args, const std::string& option) {
  for (size_t i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == option) return args[i + 1];
  }
  return {};
}

std::string packageFromApk(const std::string& path) {
  // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path is kept.
  // "/data/local/tmp/com.example.game.apk" becomes "com.example.game".
  std::string name = path.substr(path.rfind('/') + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".apk") == 0) name.resize(name.size() - 4);
  return name;
}

ShellResult install(Device& d, const std::vector<std::string>& args) {
  std::string path;
  // Words 0 and 1 are the tool and "install". The last word not starting with a dash wins, so
  // flags may stand before the path.
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i][0] != '-') path = args[i];
  }
  auto bytes = d.fs.read(path);
  if (!bytes) return {"Failure [INSTALL_FAILED_INVALID_URI]\n", 1};
  if (bytes->empty()) return {"Failure [INSTALL_PARSE_FAILED_NOT_APK: Failed to parse " + path + "]\n", 1};
  std::string pkg = packageFromApk(path);
  d.installed.push_back(pkg);
  // The installed list records repeated installs, while packages holds each name once.
  if (std::find(d.packages.begin(), d.packages.end(), pkg) == d.packages.end()) d.packages.push_back(pkg);
  return {"Success\n", 0};
}

}  // namespace

ShellResult activityManager(Device& d, const std::vector<std::string>& args) {
  std::string sub = args.size() > 1 ? args[1] : "";
  if (sub == "broadcast") {
    std::string joined;
    for (size_t i = 2; i < args.size(); ++i) joined += (i > 2 ? " " : "") + args[i];
    d.broadcasts.push_back(joined);
    std::string action = optionValue(args, "-a");
    std::string data = optionValue(args, "-d");
    std::string intent = "Intent { " + (action.empty() ? "" : "act=" + action + " ") +
                         (data.empty() ? "" : "dat=" + data + " ") + "flg=0x400000 }";
    return {"Broadcasting: " + intent + "\nBroadcast completed: result=0\n", 0};
  }
  if (sub == "force-stop" && args.size() > 2) {
    d.forceStopped.push_back(args[2]);
    return {};
  }
  if (sub == "kill-all") {
    ++d.killAllCount;
    return {};
  }
  if (sub == "start") {
    std::string component = optionValue(args, "-n");
    // Without a slash, find gives npos and the whole component becomes the foreground package.
    if (!component.empty()) d.fg = component.substr(0, component.find('/'));
    return {"Starting: Intent { cmp=" + component + " }\n", 0};
  }
  return {"Error: unknown command '" + sub + "'\n", 1};
}

ShellResult packageManager(Device& d, const std::vector<std::string>& args) {
  std::string sub = args.size() > 1 ? args[1] : "";
  if (sub == "install") return install(d, args);
  if (sub == "list" && args.size() > 2 && args[2] == "packages") {
    std::string out;
    for (const auto& p : d.packages) out += "package:" + p + "\n";
    return {out, 0};
  }
  if (sub == "path" && args.size() > 2) {
    if (std::find(d.packages.begin(), d.packages.end(), args[2]) == d.packages.end()) return {"", 1};
    return {"package:/data/app/" + args[2] + "-1/base.apk\n", 0};
  }
  return {"Unknown command: " + sub + "\n", 1};
}

ShellResult serviceCommand(Device& d, const std::vector<std::string>& args) {
  if (args.size() > 3 && args[1] == "activity" && args[2] == "remove-task") {
    int id = std::atoi(args[3].c_str());
    auto it = std::find_if(d.recents.begin(), d.recents.end(), [&](const RecentTask& t) { return t.id == id; });
    // An unknown task id still exits with 0; only the printed word tells the caller that nothing
    // was removed.
    if (it == d.recents.end()) return {"false\n", 0};
    d.recents.erase(it);
    d.removedTasks.push_back(id);
    return {"true\n", 0};
  }
  if (args.size() > 2 && args[1] == "package" && args[2] == "install") {
    // Dropping "cmd" turns "cmd package install -r x.apk" into "package install -r x.apk", which
    // puts the path at index 2 or later, where install looks for it.
    std::vector<std::string> pmArgs(args.begin() + 1, args.end());
    return install(d, pmArgs);
  }
  if (args.size() > 1 && args[1] == "activity") {
    std::vector<std::string> amArgs(args.begin() + 1, args.end());
    return activityManager(d, amArgs);
  }
  return {"cmd: Can't find service: " + (args.size() > 1 ? args[1] : std::string()) + "\n", 20};
}

}  // namespace devicesim
