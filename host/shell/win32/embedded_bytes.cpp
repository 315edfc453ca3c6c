#include <windows.h>

#include <optional>
#include <string_view>

#include "shell/embedded_table.h"

namespace host {

// Resources stay mapped for the life of the process; nothing to free.
std::optional<std::string_view> embeddedBytes(const EmbeddedEntry& entry) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(entry.resourceId), MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (!found) return std::nullopt;
  HGLOBAL loaded = LoadResource(nullptr, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return std::nullopt;
  return std::string_view(static_cast<const char*>(data), SizeofResource(nullptr, found));
}

}  // namespace host
