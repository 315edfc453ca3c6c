#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/registry.h"
#include "platform/process.h"

namespace host {

// Encoder fallback: a device whose server keeps failing with the hardware encoder is switched to Android's
// software H.264 encoder at 60 % of the bit rate. The choice survives restarts in swenc.json.

struct encoderChoice {
  std::vector<std::string> args;  // none, or one "video_encoder=NAME"
  int bitRate = 0;
};

// The extra server arguments and the bit rate for the device's next server.
encoderChoice emuEncoderArgs(const deviceFields& device);

// Logs every line of one output stream of a device's server as prefix, a blank and the line, and reacts to the
// lines that tell about encoder trouble.
void logServerLines(const devicePtr& dev, const deviceFields& device, const std::string& prefix,
                    platform::PipeEnd& stream);
// The reaction to one line (without logging it).
void reactToServerLine(const devicePtr& dev, const deviceFields& device, std::string_view line);

bool swEncOn(const std::string& serial);
void swEncSet(const std::string& serial, bool on);
// Count one event; true when this one switched the device to the software encoder.
bool noteEncErr(const std::string& serial);
bool noteReset(const std::string& serial);
// True when the device showed it has no software encoder (this process only).
bool noSwEnc(const std::string& serial);

// Where swenc.json lives: the host's data folder.
std::string swEncPath();
// Reads swenc.json if not done yet.
void swEncLoad();
// Forgets everything in memory, so the next use reads swenc.json again (tests, and a changed data folder).
void swEncForget();

}  // namespace host
