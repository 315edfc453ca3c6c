#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace host::platform {

// The registry roots the host reads.
enum class RegRoot { CurrentUser, LocalMachine };

// A text value of a key, or nothing when the key or value is missing (always nothing where there is no
// registry).
std::optional<std::string> regReadString(RegRoot root, const std::string& key, const std::string& value);

// The names of a key's sub-keys, or nothing when the key cannot be opened.
std::optional<std::vector<std::string>> regSubKeys(RegRoot root, const std::string& key);

// Writes a text (REG_SZ) or 32-bit number value, creating the key when missing. An error where there is no
// registry.
Error regSetString(RegRoot root, const std::string& key, const std::string& value, const std::string& data);
Error regSetNumber(RegRoot root, const std::string& key, const std::string& value, std::uint32_t data);
// A 32-bit number value, or nothing.
std::optional<std::uint32_t> regReadNumber(RegRoot root, const std::string& key, const std::string& value);
// Deletes one value; false when the key does not open (a missing value is no failure).
bool regDeleteValue(RegRoot root, const std::string& key, const std::string& value);
// Deletes a key with its values (it has no sub-keys of its own).
Error regDeleteKey(RegRoot root, const std::string& key);

// The drive roots where emulators are usually installed ("C:", "D:", "E:"); none where there are no drives.
std::vector<std::string> installDrives();

}  // namespace host::platform
