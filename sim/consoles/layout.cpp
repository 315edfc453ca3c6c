/*
 * Builds the folder tree that makes the simulator look like installed programs, and holds the
 * client half of the console programs. Each generated script starts this binary again in console
 * mode; runConsoleClient then finds the ports in the settings file under the root and forwards the
 * arguments to the running simulator. The settings file is therefore the only link between the two
 * processes, and both must use the same root.
 */
#include "consoles/layout.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "device/world.h"
#include "wire/console_forward.h"

namespace devicesim {

namespace fs = std::filesystem;

namespace {

// Inside single quotes the shell expands nothing, so only the quote itself needs care: it's
// becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The stream is closed before it is tested, so a failed flush, for example on a full disk, also
// counts as an error. Executable files end up with mode 0755.
bool writeFile(const fs::path& path, const std::string& content, bool executable) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  if (!out) return false;
  if (executable) fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
  return true;
}

// exec replaces the shell, so the caller gets the binary's own exit code, and "$@" passes
// arguments with spaces through intact. program goes in unquoted and must stay a plain word.
std::string consoleScript(const std::string& selfExe, const std::string& program, const std::string& root) {
  return "#!/bin/sh\nexec " + shellQuote(selfExe) + " --console " + program + " --root " + shellQuote(root) +
         " \"$@\"\n";
}

}  // namespace

std::string layOutRoot(World& world, const std::string& rootArg, const std::string& selfExe, int adbPort,
                       int controlPort) {
  std::error_code ec;
  fs::create_directories(rootArg, ec);
  std::string root = fs::absolute(rootArg).lexically_normal().string();
  if (ec) return "cannot create " + root + ": " + ec.message();
  for (const char* dir : {"LDPlayer9/vms/config", "MuMu/shell", "bin", "tools"}) fs::create_directories(fs::path(root) / dir, ec);
  if (ec) return "cannot create folders under " + root + ": " + ec.message();
  bool ok = writeFile(fs::path(root) / "LDPlayer9/ldconsole", consoleScript(selfExe, "ldconsole", root), true) &&
            writeFile(fs::path(root) / "MuMu/shell/MuMuManager", consoleScript(selfExe, "MuMuManager", root), true) &&
            writeFile(fs::path(root) / "bin/netstat", consoleScript(selfExe, "netstat", root), true) &&
            writeFile(fs::path(root) / "tools/scrcpy-server", "devicesim screen server stand-in 5.0.1\n", false) &&
            writeFile(fs::path(root) / kSettingsFileName,
                      nlohmann::json({{"adb_port", adbPort}, {"control_port", controlPort}}).dump() + "\n", false);
  if (!ok) return "cannot write the console programs under " + root;
  fs::path adbLink = fs::path(root) / "tools/adb";
  // create_symlink fails on an existing name, so a link left by an earlier run has to go first.
  fs::remove(adbLink, ec);
  fs::create_symlink("/usr/bin/adb", adbLink, ec);
  if (ec) return "cannot link tools/adb: " + ec.message();
  std::lock_guard lock(world.mu);
  world.root = root;
  for (const auto& inst : world.ldInstances) {
    nlohmann::ordered_json config = {
        {"propertySettings.phoneModel", inst.device->model},
        {"statusSettings.playerName", inst.name},
        {"basicSettings.adbDebug", inst.adbDebug ? 1 : 0},
        {"basicSettings.width", inst.device->width},
        {"basicSettings.height", inst.device->height},
        {"basicSettings.dpi", 320},
        {"advancedSettings.cpuCount", 2}};
    if (!writeFile(world.ldConfigPath(inst.index), config.dump(4) + "\n", false))
      return "cannot write " + world.ldConfigPath(inst.index);
  }
  return {};
}

int runConsoleClient(const std::string& program, const std::string& root, int argc, char** argv) {
  ForwardedRun run = forwardConsoleRun(program, fs::path(root) / kSettingsFileName, {argv, argv + argc});
  if (!run.error.empty()) {
    std::cerr << program << ": " << run.error << "\n";
    return 1;
  }
  // Written by length, not as a C string, because the output may be GBK or contain zero bytes.
  std::cout.write(run.out.data(), static_cast<std::streamsize>(run.out.size()));
  std::cout.flush();
  return run.exitCode;
}

}  // namespace devicesim
