#include "webapp/web_files.h"

#include <algorithm>

#include "net/content_type.h"
#include "webapp/bundled_files.h"

namespace host::webapp {

const std::vector<WebFile>& webFiles() {
  static const std::vector<WebFile> files = [] {
    std::vector<WebFile> out;
    for (const BundledFile& f : bundledFiles()) {
      std::string_view bytes(reinterpret_cast<const char*>(f.bytes), f.size);
      out.push_back({f.path, bytes, contentTypeFor(f.path, bytes), f.etag});
    }
    std::sort(out.begin(), out.end(), [](const WebFile& a, const WebFile& b) { return a.path < b.path; });
    return out;
  }();
  return files;
}

const WebFile* webFile(std::string_view path) {
  const auto& files = webFiles();
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const WebFile& f, std::string_view p) { return f.path < p; });
  return it != files.end() && it->path == path ? &*it : nullptr;
}

const WebFile* webFileUnder(std::string_view requestPath, std::string_view prefix) {
  if (!requestPath.starts_with(prefix)) return nullptr;
  std::string_view rest = requestPath.substr(prefix.size());
  return webFile(rest.empty() ? "index.html" : rest);
}

}  // namespace host::webapp
