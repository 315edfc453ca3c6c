#pragma once

#include <optional>
#include <string>

namespace host::desktop {

// The PC clipboard as a viewer last saw it. A change is pushed only when it is non-empty and shorter than
// 200,000 bytes (a phone cannot use a huge text), and is remembered either way, so an unsent text is not
// offered again until the clipboard changes once more.
class ClipWatch {
 public:
  static constexpr size_t limit = 200000;
  explicit ClipWatch(std::string seen) : seen_(std::move(seen)) {}
  // The text to send for this reading, if any.
  std::optional<std::string> change(const std::string& now);

 private:
  std::string seen_;
};

}  // namespace host::desktop
