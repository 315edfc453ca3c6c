/*
 * Answers shell command lines from the simulated device's own state; no real process is run.
 * runShellCommand first compares the whole line with the two folder listing loops. Other lines are
 * cut into steps, and each step that its operator lets through is split into words and dispatched
 * by name in simpleCommand. The handlers return their own output and status, which runShellCommand
 * gathers into one result. World::mu is held for the whole line, so nothing called from here may
 * lock it again.
 */
#include "device/shell.h"

#include <regex>

#include "device/reports.h"
#include "device/screencap.h"
#include "device/shell_words.h"
#include "device/world.h"

namespace devicesim {

namespace {

using Args = std::vector<std::string>;

// Serves "test" and "[" alike: the name, and for "[" the closing "]", are stripped so that just
// the operands remain. Their number then selects the form: two for an operator and its operand,
// three for a comparison, one for a non-empty check. "[ ! -f /a ]" leaves "-f" and "/a" with
// negate set, so a missing /a gives status 0.
ShellResult testFiles(const Device& d, Args args) {
  if (!args.empty() && args.front() == "[") {
    args.erase(args.begin());
    if (args.empty() || args.back() != "]") return {"", 2, "/system/bin/sh: [: missing ]\n"};
    args.pop_back();
  } else if (!args.empty()) {
    args.erase(args.begin());
  }
  bool negate = !args.empty() && args.front() == "!";
  if (negate) args.erase(args.begin());
  bool truth = false;
  if (args.size() == 2) {
    FileSystem::Stat st = d.fs.stat(args[1]);
    const std::string& op = args[0];
    if (op == "-f") truth = st.exists && !st.directory;
    else if (op == "-d") truth = st.directory;
    else if (op == "-e") truth = st.exists;
    else if (op == "-s") truth = st.exists && st.size > 0;
    else if (op == "-n") truth = !args[1].empty();
    else if (op == "-z") truth = args[1].empty();
  } else if (args.size() == 3) {
    truth = args[1] == "=" ? args[0] == args[2] : args[1] == "!=" ? args[0] != args[2] : false;
  } else if (args.size() == 1) {
    truth = !args[0].empty();
  }
  // Shell truth is the reverse of C++: status 0 means true. The inequality works as an exclusive
  // or that applies the leading "!".
  return {"", (truth != negate) ? 0 : 1};
}

// A failed file doesn't stop the loop: "cat /missing /a" still prints /a, but the status stays 1.
ShellResult cat(const Device& d, const Args& args) {
  ShellResult r;
  for (size_t i = 1; i < args.size(); ++i) {
    if (auto bytes = d.fs.read(args[i])) {
      r.out += *bytes;
    } else {
      r.err += "cat: " + args[i] + (d.fs.isDirectory(args[i]) ? ": Is a directory\n" : ": No such file or directory\n");
      r.status = 1;
    }
  }
  return r;
}

ShellResult removeFiles(Device& d, const Args& args) {
  bool force = false;
  ShellResult r;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i][0] == '-') {
      // Any option word containing an f counts, so "-rf" works too. Words are taken left to right,
      // so the option covers just the names after it.
      force = force || args[i].find('f') != std::string::npos;
      continue;
    }
    if (!d.fs.remove(args[i]) && !force) {
      r.err += "rm: " + args[i] + ": No such file or directory\n";
      r.status = 1;
    }
  }
  return r;
}

ShellResult listFiles(const Device& d, const Args& args) {
  ShellResult r;
  std::vector<std::string> paths;
  for (size_t i = 1; i < args.size(); ++i) {
    // Options are skipped, so "ls -l DIR" prints the same bare names as "ls DIR".
    if (args[i][0] != '-') paths.push_back(args[i]);
  }
  if (paths.empty()) paths.push_back("/");
  for (const auto& p : paths) {
    if (d.fs.isDirectory(p)) {
      for (const auto& name : d.fs.list(p)) r.out += name + "\n";
    } else if (d.fs.isFile(p)) {
      r.out += p + "\n";
    } else {
      r.err += "ls: " + p + ": No such file or directory\n";
      r.status = 1;
    }
  }
  return r;
}

ShellResult statFiles(const Device& d, const Args& args) {
  std::string format;
  ShellResult r;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "-c" && i + 1 < args.size()) {
      // Steps over the format word so that it isn't taken for a file. The format holds for the
      // files named after it.
      format = args[++i];
      continue;
    }
    FileSystem::Stat st = d.fs.stat(args[i]);
    if (!st.exists) {
      r.err += "stat: '" + args[i] + "': No such file or directory\n";
      r.status = 1;
    } else if (format == "%s") {
      r.out += std::to_string(st.size) + "\n";
    } else {
      r.out += "  File: " + args[i] + "\n  Size: " + std::to_string(st.size) + "\n";
    }
  }
  return r;
}

ShellResult dumpsys(const Device& d, const Args& args) {
  std::string service = args.size() > 1 ? args[1] : "";
  std::string sub = args.size() > 2 ? args[2] : "";
  if (service == "input_method") return {inputMethodReport(d), 0};
  if (service == "window" && (sub == "windows" || sub.empty())) return {windowReport(d), 0};
  if (service == "activity" && sub == "recents") return {recentTasksReport(d), 0};
  // Known services without a report succeed with empty output. Other names get a message on
  // standard output, also with status 0, so a caller has to read the text to tell them apart.
  if (service == "activity" || service == "window" || service == "package" || service == "display") return {"", 0};
  return {"Can't find service: " + service + "\n", 0};
}

ShellResult screencap(Device& d, const Args& args) {
  bool png = false;
  std::string file;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "-p") png = true;
    else if (args[i][0] != '-') file = args[i];
  }
  if (!file.empty()) {
    // The size check keeps size() - 4 from wrapping around on short names. For "/a.png", 6
    // characters long, the comparison starts at index 2. The extension selects PNG even without
    // -p.
    png = png || (file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0);
    // With a file name the picture goes to the simulated file system and standard output stays
    // empty.
    d.fs.write(file, png ? pngScreencap(d) : rawScreencap(d));
    return {};
  }
  return {png ? pngScreencap(d) : rawScreencap(d), 0};
}

ShellResult simpleCommand(Device& d, Args args) {
  // Leading VAR=value assignments only set the environment.
  while (!args.empty() && args[0].find('=') != std::string::npos && args[0][0] != '=') args.erase(args.begin());
  // An empty step, or one made of assignments alone, succeeds.
  if (args.empty()) return {};
  // This refers into args, so args must stay unchanged from here on. testFiles takes its words by
  // value and erases from its own copy.
  const std::string& name = args[0];
  if (name == "echo") {
    bool newline = true;
    size_t first = 1;
    // Counts as an option just in first place; later on "-n" is printed like any other word.
    if (args.size() > 1 && args[1] == "-n") newline = false, first = 2;
    std::string out;
    for (size_t i = first; i < args.size(); ++i) out += (i > first ? " " : "") + args[i];
    return {out + (newline ? "\n" : ""), 0};
  }
  if (name == "[" || name == "test") return testFiles(d, args);
  if (name == "true") return {};
  if (name == "false") return {"", 1};
  if (name == "exit") return {"", args.size() > 1 ? std::atoi(args[1].c_str()) : 0};
  if (name == "cat") return cat(d, args);
  if (name == "rm") return removeFiles(d, args);
  if (name == "ls") return listFiles(d, args);
  if (name == "stat") return statFiles(d, args);
  if (name == "mkdir") {
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i][0] != '-') d.fs.makeDirectories(args[i]);
    }
    return {};
  }
  if (name == "getprop") return {propertyReport(d, args.size() > 1 ? args[1] : ""), 0};
  if (name == "dumpsys") return dumpsys(d, args);
  if (name == "screencap" || name == "/system/bin/screencap") return screencap(d, args);
  if (name == "am") return activityManager(d, args);
  if (name == "pm") return packageManager(d, args);
  if (name == "cmd") return serviceCommand(d, args);
  if (name == "wm" && args.size() > 1 && args[1] == "size")
    return {"Physical size: " + std::to_string(d.width) + "x" + std::to_string(d.height) + "\n", 0};
  if (name == "input" || name == "sleep" || name == "sync" || name == "app_process") return {};
  if (name == "settings") return {"null\n", 0};
  if (name == "id") return {"uid=2000(shell) gid=2000(shell) groups=2000(shell) context=u:r:shell:s0\n", 0};
  // 127 is the status sh gives for a command it can't find.
  return {"", 127, "/system/bin/sh: " + name + ": inaccessible or not found\n"};
}

// The folder listing loops the host runs to offer a device's files, as sh runs them: the first form ends with
// the status of its last test (1 when the last entry is a folder), the second with 0.
//   cd DIR 2>/dev/null && for f in *; do [ -f "$f" ] && echo "$(stat -c %s "$f") $f"; done
//   cd DIR 2>/dev/null && for f in *; do if [ -f "$f" ]; then echo "$(stat -c %s "$f") $f"; fi; done
bool listingLoop(const Device& d, const std::string& line, ShellResult* result) {
  // Static, so each pattern is compiled once and not for every command line.
  static const std::regex andLoop(
      R"re(^\s*cd (.+?) 2>/dev/null && for f in \*; do \[ -f "\$f" \] && echo "\$\(stat -c %s "\$f"\) \$f"; done\s*$)re");
  static const std::regex ifLoop(
      R"re(^\s*cd (.+?) 2>/dev/null && for f in \*; do if \[ -f "\$f" \]; then echo "\$\(stat -c %s "\$f"\) \$f"; fi; done\s*$)re");
  std::smatch m;
  bool lastTestCounts = std::regex_match(line, m, andLoop);
  // The second match is tried only when the first fails, so m holds the groups of the form that
  // matched.
  if (!lastTestCounts && !std::regex_match(line, m, ifLoop)) return false;
  // DIR may be quoted in the line. splitWords undoes that, so "/sdcard/My Files" in quotes becomes
  // one word without them.
  auto words = splitWords(m[1].str());
  std::string dir = words.empty() ? "" : words[0];
  if (!d.fs.isDirectory(dir)) {
    // err stays empty because the line itself sends the message of cd to /dev/null.
    result->status = 2;  // cd failed
    return true;
  }
  for (const auto& name : d.fs.list(dir)) {
    FileSystem::Stat st = d.fs.stat(dir + "/" + name);
    bool file = st.exists && !st.directory;
    if (file) result->out += std::to_string(st.size) + " " + name + "\n";
    if (lastTestCounts) result->status = file ? 0 : 1;
  }
  result->combined = result->out;
  return true;
}

}  // namespace

ShellResult runShellCommand(World& world, Device& device, const std::string& line) {
  std::lock_guard lock(world.mu);
  ShellResult result;
  // Has to come before splitSteps, which would cut the loops at their "&&" and ";" into pieces
  // that simpleCommand doesn't know.
  if (listingLoop(device, line, &result)) return result;
  for (const ShellStep& step : splitSteps(line)) {
    // A skipped step leaves the status as it was, so the next operator still sees the last command
    // that ran. In "false && echo a || echo b" the status stays 1 past the first echo, and the
    // second one runs.
    if ((step.op == "&&" && result.status != 0) || (step.op == "||" && result.status == 0)) continue;
    ShellResult r = simpleCommand(device, splitWords(step.text));
    result.out += r.out;
    result.err += r.err;
    // Order is kept from step to step; within one step, standard output comes before standard
    // error.
    result.combined += r.out + r.err;
    result.status = r.status;
  }
  return result;
}

}  // namespace devicesim
