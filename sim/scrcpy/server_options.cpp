/*
 * Turns the server's shell command into options and derives the encoder settings from them.
 * Parsing keeps each argument as text; the typed getters interpret it on demand and use the
 * caller's fallback only when the key is absent.
 */
#include "scrcpy/server_options.h"

#include <algorithm>
#include <cstdlib>

#include "device/shell_words.h"

namespace devicesim {

std::string ServerOptions::value(const std::string& key, const std::string& fallback) const {
  auto it = values.find(key);
  return it == values.end() ? fallback : it->second;
}

// A present value that is not a number yields 0, not the fallback.
int ServerOptions::intValue(const std::string& key, int fallback) const {
  auto it = values.find(key);
  return it == values.end() ? fallback : std::atoi(it->second.c_str());
}

// Only the exact text "true" counts as true; "1" or an empty value is false.
bool ServerOptions::flag(const std::string& key, bool fallback) const {
  auto it = values.find(key);
  return it == values.end() ? fallback : it->second == "true";
}

std::string ServerOptions::socketName() const {
  std::string scid = value("scid", "-1");
  return scid == "-1" ? "scrcpy" : "scrcpy_" + scid;
}

bool isScreenServerCommand(const std::string& command) {
  return command.find("app_process") != std::string::npos &&
         command.find("com.genymobile.scrcpy.Server") != std::string::npos;
}

// Position matters: the first word after the class name is the version, and later words without
// '=' are ignored. A repeated key keeps its last value.
ServerOptions parseServerOptions(const std::string& command) {
  ServerOptions options;
  bool afterClass = false, haveVersion = false;
  for (const std::string& word : splitWords(command)) {
    if (word.rfind("CLASSPATH=", 0) == 0) {
      options.classPath = word.substr(10);
    } else if (word == "com.genymobile.scrcpy.Server") {
      afterClass = true;
    } else if (afterClass && !haveVersion) {
      options.version = word;
      haveVersion = true;
    } else if (afterClass) {
      auto eq = word.find('=');
      if (eq != std::string::npos) options.values[word.substr(0, eq)] = word.substr(eq + 1);
    }
  }
  return options;
}

VideoSettings videoSettingsFor(const ServerOptions& options, int screenWidth, int screenHeight) {
  VideoSettings s;
  int w = screenWidth & ~7, h = screenHeight & ~7;
  int maxSize = options.intValue("max_size", 0) & ~7;
  if (maxSize > 0 && (w > maxSize || h > maxSize)) {
    bool portrait = h > w;
    int major = portrait ? h : w, minor = portrait ? w : h;
    // Scales the short side and rounds it to the nearest multiple of 8: 1080x2400 with max_size
    // 1024 gives 1080 * 1024 / 2400 = 460, plus 4 is 464, so the result is 464x1024.
    minor = (minor * maxSize / major + 4) & ~7;
    major = maxSize;
    w = portrait ? minor : major;
    h = portrait ? major : minor;
  }
  s.width = w;
  s.height = h;
  int fps = options.intValue("max_fps", 0);
  s.fps = fps > 0 ? std::min(fps, 60) : 60;
  int bitRate = options.intValue("video_bit_rate", 0);
  s.bitRate = bitRate > 0 ? bitRate : 8000000;
  std::string codecOptions = options.value("video_codec_options", "");
  const std::string key = "i-frame-interval:";
  if (auto at = codecOptions.find(key); at != std::string::npos) {
    // Skips a type name between the colon and '=': "i-frame-interval:float=0.5" gives 0.5.
    auto eq = codecOptions.find('=', at);
    if (eq != std::string::npos) s.keyFrameInterval = std::atof(codecOptions.c_str() + eq + 1);
  }
  if (s.keyFrameInterval <= 0) s.keyFrameInterval = 10;
  return s;
}

}  // namespace devicesim
