#pragma once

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

// Brings the USB phone devices up to date; a phone keeps its index (from 100) for the life of the process.
void refreshPhones();

}  // namespace host
