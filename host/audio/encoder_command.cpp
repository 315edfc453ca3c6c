/*
 * Builds ffmpeg's argument list, in which the options before -i describe the headerless input and
 * those after it shape the output.
 */
#include "audio/encoder_command.h"

namespace host {

std::vector<std::string> aacEncodeArgs(int rate, int channels) {
  return {"-hide_banner", "-loglevel", "error", "-f", "s16le", "-ar", std::to_string(rate),
          "-ac", std::to_string(channels), "-i", "-", "-ac", "2", "-ar", "48000", "-c:a", "aac",
          "-b:a", "96k", "-flush_packets", "1", "-f", "adts", "-"};
}

}  // namespace host
