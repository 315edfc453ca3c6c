#pragma once

#include <string>
#include <vector>

namespace host {

// ffmpeg's arguments for the listeners' stream: signed 16-bit samples of the capture's rate and channel
// count on standard input, AAC in ADTS framing at 48000 Hz stereo on standard output.
std::vector<std::string> aacEncodeArgs(int rate, int channels);

}  // namespace host
