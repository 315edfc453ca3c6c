#include <optional>
#include <string_view>

#include "shell/embedded_table.h"

namespace host {

// The length is the distance between the entry's two pointers, so end is exclusive.
std::optional<std::string_view> embeddedBytes(const EmbeddedEntry& entry) {
  return std::string_view(entry.begin, static_cast<size_t>(entry.end - entry.begin));
}

}  // namespace host
