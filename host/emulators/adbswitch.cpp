#include "emulators/adbswitch.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "core/options.h"
#include "emulators/ld.h"
#include "emulators/ld_config.h"
#include "platform/system.h"

namespace host {

namespace {

// The configuration is rewritten with its keys sorted, so it is read into the sorted JSON type.
Result<nlohmann::json> readConfig(int index, std::string* raw) {
  std::string path = ldConfigPath(index);
  auto text = platform::readFile(path);
  if (!text.ok()) return fail<nlohmann::json>(text.err);
  auto doc = parseLdConfig(text.value);
  if (!doc) return fail<nlohmann::json>(Error(path + ": not a JSON object"));
  if (raw) *raw = std::move(text.value);
  return {std::move(*doc), {}};
}

}  // namespace

std::string ldConfigPath(int index) {
  ldTarget t = ldTargetFor(index);
  std::string dir = platform::joinPath(platform::joinPath(t.inst.Path, "vms"), "config");
  return platform::joinPath(dir, "leidian" + std::to_string(t.instance) + ".config");
}

adbSwitchState adbEnabled(int index) {
  auto doc = readConfig(index, nullptr);
  if (!doc.ok()) return {false, doc.err};
  return {ldAdbOn(doc.value), {}};
}

Error enableAdb(int index) {
  std::string raw;
  auto doc = readConfig(index, &raw);
  if (!doc.ok()) return doc.err;
  std::string text = ldConfigWithAdbOn(std::move(doc.value));
  std::string path = ldConfigPath(index);
  platform::writeFile(path + ".bak_harbolt", raw);  // a backup that cannot be written does not stop the edit
  return platform::writeFile(path, text);
}

bool ensureAdb(const deviceFields& dev) {
  if (dev.Phone || options().nopower) return false;
  if (isMuMuIndex(dev.Index)) return false;
  adbSwitchState state = adbEnabled(dev.Index);
  // A file that cannot be read also gives false, so the device list shows no hint for it.
  if (state.err || state.on) return false;
  if (dev.LDRunning) return true;
  // An Error is true when it holds a failure, so this branch is the failed edit.
  if (enableAdb(dev.Index)) return true;
  logf("已幫模擬器 {} 打開 ADB 本地連接", dev.Index);
  return false;
}

}  // namespace host
