/*
 * Finds the files carried in the program through embeddedTable, whose order is also the unpacking
 * order.
 */
#include "shell/embedded.h"

#include "shell/embedded_table.h"

namespace host {

std::optional<std::string_view> embeddedBytes(const EmbeddedEntry& entry);  // the backend's reader

// Built on the first call and kept for the life of the process, so the reference stays valid.
const std::vector<std::string>& embeddedNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& e : embeddedTable()) out.push_back(e.name);
    return out;
  }();
  return names;
}

// Names must match exactly, case included.
std::optional<std::string_view> embeddedFile(const std::string& name) {
  for (const auto& e : embeddedTable())
    if (name == e.name) return embeddedBytes(e);
  return std::nullopt;
}

}  // namespace host
