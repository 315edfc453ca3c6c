#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace relay {

// The bytes of the client's file at path ("lib/video.js") inside folder, read afresh: the relay's development
// road, serving web/ as it is edited. Each element of path must be a plain file name that host/net's
// safeName leaves as it is (never "..", ".", empty, or holding "\", ":" or control characters), so nothing
// outside the folder is reached; hidden files, backups and the top README.md are not the client's, as in
// the carried copy. Nothing when refused or not a regular file.
std::optional<std::string> readWebFolderFile(const std::string& folder, std::string_view path);

}  // namespace relay
