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

// Each serial's state as a "devices" listing gives it ("device", "offline", "unauthorized"...).
using linkStates = std::map<std::string, std::string>;
linkStates parseLinkStates(const std::string& text);

// Brings the USB phone devices up to date; a phone keeps its index (from 100) for the life of the process.
// The listing runs under its deadline (deadlines().adbList): past it, the known phones stay as they were.
// Gives every serial's state from that listing, empty when it failed.
linkStates refreshPhones();

}  // namespace host
