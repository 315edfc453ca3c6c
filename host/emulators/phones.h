#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host {

// A USB phone as "adb devices -l" lists it.
struct phoneLine {
  std::string serial;
  std::string name;  // the model with blanks for underscores, or "Android 手機"
};

// The ready phones of a "devices -l" listing; emulators (127.*, emulator-*, localhost:*) are left out.
std::vector<phoneLine> parsePhoneListing(const std::string& text);

// Numbers USB phones in order of first sight: 100 to 199, then none (200 on belongs to LDPlayer 14).
class phoneNumbering {
 public:
  static constexpr int first = 100, last = 199;
  // The serial's index, given on first sight; nothing once the range is used up.
  std::optional<int> indexFor(const std::string& serial);

 private:
  std::map<std::string, int> indexes_;
  int next_ = first;
};

// Brings the USB phone devices up to date; a phone keeps its index (from 100) for the life of the process.
void refreshPhones();

}  // namespace host
