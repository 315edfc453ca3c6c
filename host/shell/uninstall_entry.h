#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host {

// The uninstall key under HKEY_CURRENT_USER.
inline constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvaneRemote";

// The size in KiB the entry announces: the executable's size in whole KiB plus the tools unpacked beside it.
inline std::uint32_t estimatedSizeKiB(std::uint64_t exeBytes) {
  return static_cast<std::uint32_t>(exeBytes / 1024 + 61440);
}

}  // namespace host
