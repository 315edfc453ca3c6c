#include <algorithm>

#include "base/json.h"
#include "base/strings.h"
#include "core/adb.h"
#include "core/registry.h"
#include "platform/file_system.h"
#include "stream/files/files.h"

namespace host {

namespace {

void appendDeskItems(std::vector<fileItem>& items) {
  for (const auto& [label, folder] : deskDirs()) {
    auto entries = platform::listDir(folder);
    if (!entries.ok()) continue;
    for (const auto& e : entries.value) {
      // An entry whose details could not be read is dropped, since its kind and size are unknown.
      if (!e.infoOk || e.info.isDir || startsWith(e.name, ".") || equalFold(e.name, "desktop.ini")) continue;
      items.push_back({label, e.name, static_cast<std::int64_t>(e.info.size)});
    }
  }
}

// The loop ends with status 0 whatever its last entry is: under shell protocol v2 a status of 1 from a
// last test on a folder would reach us as a failed listing.
std::string listingCommand(const std::string& folder) {
  // A folder that cannot be entered stops the chain at &&, so the command fails and the caller
  // skips that folder. In an empty folder the pattern stays a literal *, which fails the -f test
  // and prints nothing.
  return "cd " + folder +
         " 2>/dev/null && for f in *; do if [ -f \"$f\" ]; then echo \"$(stat -c %s \"$f\") $f\"; fi; done";
}

}  // namespace

void handleFiles(net::Response& w, net::Request& r) {
  std::vector<fileItem> items;
  if (!r.query("desk").empty()) {
    appendDeskItems(items);
  } else {
    auto dev = getDev(deviceIndexParam(r.query("i")));
    if (!dev) {
      net::replyJson(w, R"({"ok":false,"msg":"沒有這台"})");
      return;
    }
    const std::string& serial = dev->fields.Serial;
    adbRun({"connect", serial});
    for (const auto& [label, folder] : phoneDirs()) {
      AdbOutput listing = adbRun({"-s", serial, "shell", listingCommand(folder)});
      if (listing.err) continue;
      auto found = parsePhoneListing(label, listing.out);
      items.insert(items.end(), found.begin(), found.end());
    }
  }
  std::stable_sort(items.begin(), items.end(), [](const fileItem& a, const fileItem& b) {
    return a.Dir != b.Dir ? a.Dir < b.Dir : a.Name < b.Name;
  });
  // With no items the reply carries files as null, not as an empty array.
  Json files = nullptr;
  if (!items.empty()) {
    files = Json::array();
    for (const auto& it : items) files.push_back(Json{{"dir", it.Dir}, {"name", it.Name}, {"size", it.Size}});
  }
  net::replyJson(w, jsonWrite(Json{{"ok", true}, {"files", files}}) + "\n");
}

}  // namespace host
