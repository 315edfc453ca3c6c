// The simulator's own parsers: device shell words, server options and H.264 access units.
#include <gtest/gtest.h>

#include "device/shell_words.h"
#include "scrcpy/annexb.h"
#include "scrcpy/server_options.h"

namespace devicesim {
namespace {

// Quotes and backslashes are resolved, and redirections vanish together with their target, whether
// or not a space comes between. "$c" stays as it is, because variables aren't expanded.
TEST(ShellWords, SplitsAsTheDeviceShellDoes) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  } cases[] = {
      {"cat '/sdcard/Download/it'\\''s.txt'", {"cat", "/sdcard/Download/it's.txt"}},
      {"rm '/data/local/tmp/a b.apk' </dev/null", {"rm", "/data/local/tmp/a b.apk"}},
      {"ls /x 2>/dev/null", {"ls", "/x"}},
      {"echo \"a \\\"b\\\" $c\"", {"echo", "a \"b\" $c"}},
      {"echo a\\ b > /dev/null", {"echo", "a b"}},
      {"pm 'install' '-r' '/data/local/tmp/x.apk'", {"pm", "install", "-r", "/data/local/tmp/x.apk"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitWords(c.line), c.words) << c.line;

  // The semicolon inside the quotes must not split, so there are four steps and not five.
  auto steps = splitSteps("[ -f 'a;b' ] && echo yes || echo no; true");
  ASSERT_EQ(steps.size(), 4u);
  // The text of a step keeps the space before the operator, while op holds the operator that
  // stands in front of the step.
  EXPECT_EQ(steps[0].text, "[ -f 'a;b' ] ");
  EXPECT_EQ(steps[1].op, "&&");
  EXPECT_EQ(steps[2].op, "||");
  EXPECT_EQ(steps[3].op, ";");
}

// The longer side is capped at maxSize and the other scaled with it: 1080 x 2400 at 1280 gives
// 1080 * 1280 / 2400 = 576. A maxSize of 0 means no cap, and each side is then rounded down to a
// multiple of 8, so 1082 x 2402 becomes 1080 x 2400.
TEST(ServerOptions, VideoSizeFollowsMaxSizeInMultiplesOfEight) {
  struct Case {
    int width, height, maxSize, expectWidth, expectHeight;
  } cases[] = {
      {1080, 2400, 1280, 576, 1280},
      {1080, 1920, 1280, 720, 1280},
      {720, 1280, 1280, 720, 1280},
      {2400, 1080, 1280, 1280, 576},
      {1080, 2400, 0, 1080, 2400},
      {1082, 2402, 0, 1080, 2400},
  };
  for (const auto& c : cases) {
    ServerOptions o = parseServerOptions(
        "CLASSPATH=/data/local/tmp/hb-server.jar app_process / com.genymobile.scrcpy.Server 5.0.1 scid=1000000a "
        "max_size=" + std::to_string(c.maxSize) + " max_fps=24 video_codec_options=i-frame-interval:int=2");
    VideoSettings s = videoSettingsFor(o, c.width, c.height);
    EXPECT_EQ(s.width, c.expectWidth) << c.width << "x" << c.height << " max " << c.maxSize;
    EXPECT_EQ(s.height, c.expectHeight) << c.width << "x" << c.height << " max " << c.maxSize;
    EXPECT_EQ(s.fps, 24);
    // Taken from inside the codec options: "i-frame-interval:int=2" gives 2.
    EXPECT_EQ(s.keyFrameInterval, 2);
    EXPECT_EQ(o.socketName(), "scrcpy_1000000a");
    EXPECT_EQ(o.version, "5.0.1");
    EXPECT_EQ(o.classPath, "/data/local/tmp/hb-server.jar");
  }
}

TEST(AccessUnits, SeparatesConfigurationFromPicturesAcrossChunkBoundaries) {
  // The length 4 is given because the start code begins with zero bytes, which would end a plain C
  // string at once.
  auto nal = [](int type, const std::string& body) { return std::string("\0\0\0\1", 4) + char(type) + body; };
  std::string aud = nal(0x09, "\xf0");
  // The low five bits of the type byte are the H.264 unit type: 0x67 gives 7 and 0x68 gives 8, the
  // parameter sets; 0x65 gives 5, a key picture, and 0x41 gives 1, another picture.
  std::string sps = nal(0x67, "SPS"), pps = nal(0x68, "PPS"), sei = nal(0x06, "SEI");
  std::string idr = nal(0x65, "IDR-slice"), delta = nal(0x41, "P-slice");
  // Three access units, each opened by a delimiter.
  std::string stream = aud + sps + pps + sei + idr + aud + delta + aud + delta;
  // Feed it in awkward pieces: start codes split across pushes must still be found.
  for (size_t piece : {1u, 3u, 7u, 1000u}) {
    AccessUnitSplitter splitter;
    std::vector<AccessUnit> units;
    for (size_t at = 0; at < stream.size(); at += piece) {
      splitter.push(stream.data() + at, std::min(piece, stream.size() - at));
      while (auto u = splitter.next()) units.push_back(*u);
    }
    // No delimiter follows the last unit to mark its end, so flush has to hand it over.
    if (auto last = splitter.flush()) units.push_back(*last);
    ASSERT_EQ(units.size(), 3u) << "piece " << piece;
    // Start codes are kept, the delimiter is dropped, and the SEI stays with the picture it
    // precedes.
    EXPECT_EQ(units[0].config, sps + pps);
    EXPECT_EQ(units[0].picture, sei + idr);
    EXPECT_TRUE(units[0].key);
    EXPECT_EQ(units[1].config, "");
    EXPECT_EQ(units[1].picture, delta);
    EXPECT_FALSE(units[1].key);
    EXPECT_EQ(units[2].picture, delta);
  }
}

}  // namespace
}  // namespace devicesim
