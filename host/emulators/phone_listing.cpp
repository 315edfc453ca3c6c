// Reading "adb devices" listings; kept apart from the refresh that runs it.
#include "base/strings.h"
#include "emulators/phones.h"

namespace host {

std::vector<phoneLine> parsePhoneListing(const std::string& text) {
  std::string clean;
  for (char c : text)
    if (c != '\r') clean.push_back(c);
  std::vector<phoneLine> phones;
  for (const auto& line : split(clean, '\n')) {
    auto f = fields(line);
    if (f.size() < 2 || f[1] != "device") continue;
    const std::string& serial = f[0];
    if (startsWith(serial, "127.") || startsWith(serial, "emulator-") || startsWith(serial, "localhost:")) continue;
    phoneLine p{serial, "Android 手機"};
    for (size_t i = 2; i < f.size(); ++i) {
      if (!startsWith(f[i], "model:")) continue;
      p.name = f[i].substr(6);
      for (char& c : p.name)
        if (c == '_') c = ' ';
    }
    phones.push_back(p);
  }
  return phones;
}

linkStates parseLinkStates(const std::string& text) {
  linkStates states;
  for (const auto& line : split(text, '\n')) {
    auto f = fields(line);
    // Neither the heading nor adb's own notes ("* daemon started successfully") name a device.
    if (f.size() < 2 || startsWith(f[0], "*") || startsWith(line, "List of devices")) continue;
    states[f[0]] = f[1];
  }
  return states;
}

}  // namespace host
