#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host::platform {

// The registry roots the host reads.
enum class RegRoot { CurrentUser, LocalMachine };

// A text value of a key, or nothing when the key or value is missing (always nothing where there is no
// registry).
std::optional<std::string> regReadString(RegRoot root, const std::string& key, const std::string& value);

// The names of a key's sub-keys, or nothing when the key cannot be opened.
std::optional<std::vector<std::string>> regSubKeys(RegRoot root, const std::string& key);

// The drive roots where emulators are usually installed ("C:", "D:", "E:"); none where there are no drives.
std::vector<std::string> installDrives();

}  // namespace host::platform
