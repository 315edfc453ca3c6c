/*
 * Turns a request path into a file's bytes, checking the path element by element before the disk
 * is touched, so one refused name ends the call with nothing.
 */
#include "web_folder.h"

#include "base/strings.h"
#include "net/safe_name.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace relay {

namespace {

bool clientElement(const std::string& element) {
  // The empty test must come first, because front() and back() are undefined on an empty string.
  if (element.empty() || element.front() == '.' || element.back() == '~') return false;
  return host::safeName(element) == element;
}

}  // namespace

std::optional<std::string> readWebFolderFile(const std::string& folder, std::string_view path) {
  if (path == "README.md") return std::nullopt;
  std::string full = folder;
  for (const std::string& element : host::split(path, '/')) {
    if (!clientElement(element)) return std::nullopt;
    full += "/" + element;
  }
  auto info = host::platform::statPath(full);
  if (!info.ok() || !info.value.isRegular) return std::nullopt;
  auto bytes = host::platform::readFile(full);
  if (!bytes.ok()) return std::nullopt;
  return std::move(bytes.value);
}

}  // namespace relay
