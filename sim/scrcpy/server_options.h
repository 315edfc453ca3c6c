#pragma once

#include <map>
#include <string>

namespace devicesim {

// The screen server's command line: CLASSPATH=<jar> app_process / com.genymobile.scrcpy.Server <version> key=value...
struct ServerOptions {
  std::string classPath;
  std::string version;
  std::map<std::string, std::string> values;  // key=value arguments in the server's own spelling

  std::string value(const std::string& key, const std::string& fallback) const;
  int intValue(const std::string& key, int fallback) const;
  bool flag(const std::string& key, bool fallback) const;
  std::string socketName() const;  // "scrcpy_<scid>", or "scrcpy" without scid
};

bool isScreenServerCommand(const std::string& command);
ServerOptions parseServerOptions(const std::string& command);

// What the encoder is asked to produce.
struct VideoSettings {
  int width = 0;
  int height = 0;
  int fps = 60;
  int bitRate = 8000000;
  double keyFrameInterval = 10;  // seconds
};

// Applies max_size the way the server does (longest side capped, both sides multiples of 8), max_fps,
// video_bit_rate and the i-frame-interval of video_codec_options.
VideoSettings videoSettingsFor(const ServerOptions& options, int screenWidth, int screenHeight);

}  // namespace devicesim
