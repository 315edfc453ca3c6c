/*
 * Pins the fixed parts of the audio channel as literal values: the greeting sent as text, the
 * request values that select one emulator, and the argument list for the encoder. A change to any
 * of these strings or numbers has to be made here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_handler.h"
#include "audio/encoder_command.h"

namespace host {
namespace {

TEST(AudioProtocol, HelloAnnouncesStereoAacAt48k) {
  EXPECT_EQ(std::string(audioHello).size(), 52u);
  EXPECT_EQ(std::string(audioHello), R"({"t":"hello","codec":"aac-adts","rate":48000,"ch":2})");
}

// Accepted values lie in 0 to 99 or 200 to 399, so "150" is a number and still gives no index.
// Blanks, signs, exponents and overflow give none as well.
TEST(AudioProtocol, SoloOnlyForAWholeEmulatorIndex) {
  struct {
    const char* value;
    std::optional<int> index;
  } cases[] = {{"0", 0},          {"5", 5},           {"99", 99},         {"100", {}},  {"150", {}},
               {"199", {}},       {"200", 200},       {"300", 300},       {"399", 399}, {"400", {}},
               {"-1", {}},        {"x", {}},          {"", {}},           {"5 ", {}},   {" 5", {}},
               {"5x", {}},        {"1e2", {}},        {"3.0", {}},        {"99999999999999999999", {}}};
  for (const auto& c : cases) EXPECT_EQ(soloIndexParam(c.value), c.index) << '"' << c.value << '"';
}

// Options before "-i" describe the raw input and those after it the output, so "-ar" and "-ac"
// appear twice. Positions 6 and 8 are the input rate and channel count.
TEST(AudioProtocol, EncoderTakesTheCaptureFormatAndGivesStereo48k) {
  const std::vector<std::string> want = {"-hide_banner", "-loglevel", "error", "-f",  "s16le", "-ar", "44100",
                                         "-ac",          "1",         "-i",    "-",   "-ac",   "2",   "-ar",
                                         "48000",        "-c:a",      "aac",   "-b:a", "96k", "-flush_packets",
                                         "1",            "-f",        "adts",  "-"};
  EXPECT_EQ(aacEncodeArgs(44100, 1), want);
  auto stereo = aacEncodeArgs(48000, 2);
  EXPECT_EQ(stereo[6], "48000");
  EXPECT_EQ(stereo[8], "2");
}

}  // namespace
}  // namespace host
