#pragma once

#include <optional>
#include <string>
#include <vector>

namespace devicesim {

// One encoded picture as the screen server sends it: the codec configuration (SPS and PPS) separately from
// the picture's own NAL units, each with a four-byte start code.
struct AccessUnit {
  std::string config;
  std::string picture;
  bool key = false;
};

// Cuts an Annex-B byte stream whose access units each begin with an access unit delimiter into access units.
class AccessUnitSplitter {
 public:
  void push(const char* data, size_t size);
  // The next complete access unit, if one is buffered.
  std::optional<AccessUnit> next();
  // At the end of the stream: whatever is left as one last access unit.
  std::optional<AccessUnit> flush();

 private:
  static AccessUnit classify(const std::string& bytes);
  std::string buffer_;
  size_t scanFrom_ = 0;
};

}  // namespace devicesim
