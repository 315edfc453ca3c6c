#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/capture_args.h"
#include "desktop/shot_args.h"

namespace host::desktop {
namespace {

using Args = std::vector<std::string>;

// Joins argument lists in the order given, so expectations can be put together from shared parts.
Args concat(std::initializer_list<Args> parts) {
  Args all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// "-g" is the key frame distance in frames, and "-bf 0" turns off B-frames, which would make the
// decoder wait for later pictures. Low quality halves the distance along with the frame rate of
// duplication.
const Args kNormalRates = {"-g", "60", "-bf", "0", "-b:v", "8M", "-maxrate", "10M", "-bufsize", "4M"};
const Args kLowRates = {"-g", "30", "-bf", "0", "-b:v", "3M", "-maxrate", "4M", "-bufsize", "2M"};
// repeat-headers=1 puts the parameter sets before each key frame, so a viewer joining late can
// start decoding there.
const Args kX264 = {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-x264-params",
                    "repeat-headers=1"};
// The bitstream filter puts a delimiter in front of each access unit. AccessUnitCutter splits the
// stream at these delimiters, so without them it would hand out nothing. The final "-" writes to
// standard output.
const Args kOutput = {"-bsf:v", "h264_metadata=aud=insert", "-f", "h264", "-"};

// A name that is empty, unknown or in other letter case falls back to the libx264 list.
TEST(EncoderArgs, EachEncoderHasItsOwnListThenTheRatesOfTheQuality) {
  struct Case {
    std::string name;
    Args own;
  } cases[] = {
      {"h264_nvenc", {"-c:v", "h264_nvenc", "-preset", "p1", "-tune", "ull", "-zerolatency", "1", "-rc", "cbr"}},
      {"h264_qsv", {"-c:v", "h264_qsv", "-preset", "veryfast", "-look_ahead", "0"}},
      {"h264_amf",
       {"-c:v", "h264_amf", "-usage", "ultralowlatency", "-quality", "speed", "-rc", "cbr", "-forced_idr", "1"}},
      {"h264_mf", {"-c:v", "h264_mf", "-hw_encoding", "1", "-scenario", "display_remoting"}},
      {"libx264", kX264},
      {"", kX264},
      {"H264_NVENC", kX264},  // names compare exactly
      {"h264_vaapi", kX264},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encoderArgsFor(c.name, false), concat({c.own, kNormalRates}));
    EXPECT_EQ(encoderArgsFor(c.name, true), concat({c.own, kLowRates}));
  }
  // The rates always add 10 arguments: 8 + 10 for libx264, 10 + 10 for h264_nvenc and 6 + 10 for
  // h264_mf.
  EXPECT_EQ(encoderArgsFor("libx264", false).size(), 18u);
  EXPECT_EQ(encoderArgsFor("h264_nvenc", false).size(), 20u);
  EXPECT_EQ(encoderArgsFor("h264_mf", true).size(), 16u);
}

TEST(CaptureArgs, InputPartsOfEachMethodAndQuality) {
  const Args head = {"-hide_banner", "-loglevel", "error"};
  struct Case {
    std::string what;
    // The fields are the method, the low-quality flag, the encoder, the window (0 for the whole
    // desktop) and the X11 display.
    CaptureSetup setup;
    // ddagrab and gfxcapture deliver frames in GPU memory, so hwdownload has to come before scale;
    // gdigrab and x11grab frames need no such step. The scale never enlarges, and -2 keeps the
    // height even, as nv12 needs: 2560x1440 becomes 1920x1080, while 1280x720 stays. The X11
    // window number is passed in decimal, 0x400007 as 4194311.
    Args input;
  } cases[] = {
      {"duplication normal",
       {CaptureMethod::DesktopDuplication, false, "libx264", 0, ""},
       concat({head, {"-f", "lavfi", "-i", "ddagrab=framerate=60:draw_mouse=1", "-vf",
                      "hwdownload,format=bgra,scale='min(1920,iw)':-2,format=nv12"}})},
      {"duplication low",
       {CaptureMethod::DesktopDuplication, true, "libx264", 0, ""},
       concat({head, {"-f", "lavfi", "-i", "ddagrab=framerate=30:draw_mouse=1", "-vf",
                      "hwdownload,format=bgra,scale='min(1280,iw)':-2,format=nv12"}})},
      {"gdi normal keeps 30 fps",
       {CaptureMethod::Gdi, false, "libx264", 0, ""},
       concat({head, {"-f", "gdigrab", "-framerate", "30", "-draw_mouse", "1", "-i", "desktop", "-vf",
                      "scale='min(1920,iw)':-2,format=nv12"}})},
      {"gdi low",
       {CaptureMethod::Gdi, true, "libx264", 0, ""},
       concat({head, {"-f", "gdigrab", "-framerate", "30", "-draw_mouse", "1", "-i", "desktop", "-vf",
                      "scale='min(1280,iw)':-2,format=nv12"}})},
      {"window",
       {CaptureMethod::WindowGraphics, false, "h264_qsv", 132456, ""},
       concat({head, {"-f", "lavfi", "-i",
                      "gfxcapture=hwnd=132456:max_framerate=60:capture_cursor=1:resize_mode=scale_aspect", "-vf",
                      "hwdownload,format=bgra,scale='min(1920,iw)':-2,format=nv12"}})},
      {"x11 desktop",
       {CaptureMethod::X11, true, "libx264", 0, ":7"},
       concat({head, {"-f", "x11grab", "-framerate", "30", "-draw_mouse", "1", "-i", ":7", "-vf",
                      "scale='min(1280,iw)':-2,format=nv12"}})},
      {"x11 window",
       {CaptureMethod::X11, false, "libx264", 0x400007, ":7"},
       concat({head, {"-f", "x11grab", "-window_id", "4194311", "-framerate", "60", "-draw_mouse", "1", "-i", ":7",
                      "-vf", "scale='min(1920,iw)':-2,format=nv12"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(captureInputArgs(c.setup), c.input);
    // The input list must be an exact prefix of the full command, and encoder and quality must
    // reach the encoder part unchanged.
    EXPECT_EQ(captureArgs(c.setup), concat({c.input, encoderArgsFor(c.setup.encoder, c.setup.low), kOutput}));
  }
}

// The input part has 13 arguments, so encoder positions 8 and 9 are offset by 13. At 30 frames a
// second, a distance of 60 means a key frame every two seconds.
TEST(CaptureArgs, GdiAtNormalQualityGrabs30FramesButKeysEvery60) {
  Args args = captureArgs({CaptureMethod::Gdi, false, "libx264", 0, ""});
  ASSERT_EQ(args.size(), 13u + 18u + 5u);
  EXPECT_EQ(args[6], "30");
  EXPECT_EQ(args[13 + 8], "-g");
  EXPECT_EQ(args[13 + 9], "60");
}

// Three frames come out as raw grey, one byte per pixel and no header. For 160x90 that is 14400
// bytes per frame and 43200 in all.
TEST(CaptureArgs, GrayProbeWrapsItsInput) {
  EXPECT_EQ(grayProbeArgs({"-f", "lavfi", "-i", "color=c=black:s=160x90"}),
            (Args{"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=black:s=160x90", "-frames:v",
                  "3", "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"}));
}

TEST(ShotArgs, SnapshotCropAndDiagnosticOnBothSystems) {
  ShotSource win{false, ""}, x{true, ":3"};
  EXPECT_EQ(deskShotArgs(win, 640),
            (Args{"-hide_banner", "-loglevel", "error", "-f", "gdigrab", "-framerate", "1", "-i", "desktop",
                  "-frames:v", "1", "-vf", "scale=640:-2", "-q:v", "5", "-f", "image2", "-c:v", "mjpeg", "pipe:1"}));
  EXPECT_EQ(deskShotArgs(x, 1920),
            (Args{"-hide_banner", "-loglevel", "error", "-f", "x11grab", "-framerate", "30", "-i", ":3", "-frames:v",
                  "1", "-vf", "scale=1920:-2", "-q:v", "5", "-f", "image2", "-c:v", "mjpeg", "pipe:1"}));
  const std::string crop =
      "crop=iw*0.2500:ih*0.5000:iw*0.1000:ih*0.0000,scale='min(128,iw)':'min(128,ih)':force_original_aspect_ratio="
      "decrease";
  const Args tail = {"-frames:v", "1", "-f", "image2", "-c:v", "png", "-"};
  EXPECT_EQ(cropArgs(win, 0, 0.1, 0, 0.25, 0.5),
            concat({{"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "ddagrab=framerate=5", "-vf",
                     "hwdownload,format=bgra," + crop},
                    tail}));
  EXPECT_EQ(cropArgs(win, 65538, 0.1, 0, 0.25, 0.5),
            concat({{"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "gfxcapture=hwnd=65538:max_framerate=5",
                     "-vf", "hwdownload,format=bgra," + crop},
                    tail}));
  EXPECT_EQ(cropArgs(x, 77, 0.1, 0, 0.25, 0.5),
            concat({{"-hide_banner", "-loglevel", "error", "-f", "x11grab", "-window_id", "77", "-i", ":3", "-vf", crop},
                    tail}));
  EXPECT_EQ(cropArgs(x, 0, 0.1, 0, 0.25, 0.5),
            concat({{"-hide_banner", "-loglevel", "error", "-f", "x11grab", "-i", ":3", "-vf", crop}, tail}));
  // A region past the edge (the request's rounding margin) is clipped to the picture.
  EXPECT_EQ(cropArgs(x, 0, 0.5, 0.25, 0.5005, 0.8)[8],
            "crop=iw*0.5000:ih*0.7500:iw*0.5000:ih*0.2500,scale='min(128,iw)':'min(128,ih)':force_original_aspect_"
            "ratio=decrease");
  const Args diagTail = {"-frames:v", "3", "-c:v", "libx264", "-preset", "ultrafast", "-bsf:v",
                         "h264_metadata=aud=insert", "-f", "h264", "-y"};
  EXPECT_EQ(diagArgs(win), concat({{"-hide_banner", "-f", "gdigrab", "-framerate", "5", "-i", "desktop"}, diagTail,
                                   {"NUL"}}));
  EXPECT_EQ(diagArgs(x),
            concat({{"-hide_banner", "-f", "x11grab", "-framerate", "5", "-i", ":3"}, diagTail, {"/dev/null"}}));
}

}  // namespace
}  // namespace host::desktop
