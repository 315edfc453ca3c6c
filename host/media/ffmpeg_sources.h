#pragma once

#include <string>
#include <vector>

namespace host::media {

// One place the media tool archive is downloaded from, with the SHA-256 (lower-case hex) it must have.
struct ffSource {
  std::string url;
  std::string sha256;      // empty: only what digestUrl serves, else the source is refused
  std::string digestUrl;   // where the publisher puts the digest of a moving archive; empty when none
};

// The sources in the order they are tried; tests replace the list.
std::vector<ffSource>& ffSources();

}  // namespace host::media
