// Reading a device folder's listing ("<size> <name>" a line); kept apart from the route that asks for it.
#include "base/strings.h"
#include "stream/files/files.h"

namespace host {

std::vector<fileItem> parsePhoneListing(const std::string& label, const std::string& output) {
  std::string text;
  text.reserve(output.size());
  for (char c : output)
    if (c != '\r') text.push_back(c);
  std::vector<fileItem> items;
  for (const auto& rawLine : split(text, '\n')) {
    std::string_view line = trimSpace(rawLine);
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos) continue;
    auto size = parseInt(line.substr(0, blank));
    if (!size) continue;
    items.push_back({label, std::string(line.substr(blank + 1)), *size});
  }
  return items;
}

}  // namespace host
