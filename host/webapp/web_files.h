#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::webapp {

// One file of the phone's web client.
struct WebFile {
  std::string path;         // relative to web/: "index.html", "lib/video.js"
  std::string_view bytes;   // the content, which outlives the WebFile
  std::string contentType;  // from the extension, "; charset=utf-8" on text
  std::string etag;         // strong: the content's SHA-256 in hex, quoted
};

// Every file the program carries, sorted by path.
const std::vector<WebFile>& webFiles();

// The carried file at path (relative to web/), or null.
const WebFile* webFile(std::string_view path);

// The carried file a request path names below prefix (which ends in "/"): prefix itself is index.html,
// prefix + p is the file at p. Null for any other path.
const WebFile* webFileUnder(std::string_view requestPath, std::string_view prefix);

}  // namespace host::webapp
