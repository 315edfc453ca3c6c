/*
 * Unpacks the embedded files into the tools folder and skips those already up to date. How
 * strictly a file is compared depends on elevation: size alone in a normal run, full content in an
 * elevated one. The first folder or write error ends the run, leaving the files written before it
 * in place.
 */
#include "shell/tools_install.h"

#include "platform/file_system.h"
#include "platform/folders.h"
#include "platform/system.h"
#include "shell/app_paths.h"
#include "shell/embedded.h"
#include "shell/shell_settings.h"

namespace host {

namespace {

bool upToDate(const std::string& path, std::string_view content, bool compareContent) {
  auto info = platform::statPath(path);
  // The cheap size test comes first, so content is read only when the sizes agree.
  if (!info.ok() || !info.value.isRegular || info.value.size != content.size()) return false;
  if (!compareContent) return true;
  auto data = platform::readFile(path);
  return data.ok() && data.value == content;
}

}  // namespace

Result<std::string> installTools() {
  const std::string dir = toolsDirIn(appDir());
  if (Error err = platform::makeDirs(dir)) return fail<std::string>(err);
  const bool elevated = runsElevated();
  for (const auto& name : embeddedNames()) {
    auto content = embeddedFile(name);
    if (!content) continue;
    std::string path = platform::joinPath(dir, name);
    if (upToDate(path, *content, elevated)) continue;
    if (Error err = platform::writeFile(path, *content)) return fail<std::string>(err);
    // rfind from position 0 is a prefix test: it matches adb and adb.exe alike.
    if (name.rfind("adb", 0) == 0) platform::markExecutable(path);
  }
  return {dir, Error()};
}

}  // namespace host
