/*
 * Turns a CaptureSetup into an ffmpeg argument list. captureArgs joins the parts in the order
 * ffmpeg reads them: the input with its filter, the encoder with its rates, then the bitstream
 * filter and the output. grayProbeArgs instead wraps an input given by its caller for a short
 * raw-video run.
 */
#include "desktop/capture_args.h"

namespace host::desktop {

namespace {

using Args = std::vector<std::string>;

void append(Args& to, const Args& more) { to.insert(to.end(), more.begin(), more.end()); }

std::string rate(bool low) { return low ? "30" : "60"; }
std::string width(bool low) { return low ? "1280" : "1920"; }
// min() shrinks a wide picture but does not enlarge a small one: at 1920, a 2560x1440 source
// becomes 1920x1080 and an 800x600 one keeps its size. The -2 derives the height from the aspect
// ratio and makes it even, as nv12's half-height chroma needs. The single quotes keep the comma in
// min() from ending the filter.
std::string scaleNv12(bool low) { return "scale='min(" + width(low) + ",iw)':-2,format=nv12"; }

}  // namespace

std::vector<std::string> encoderArgsFor(std::string_view encoder, bool low) {
  Args a;
  if (encoder == "h264_nvenc") {
    a = {"-c:v", "h264_nvenc", "-preset", "p1", "-tune", "ull", "-zerolatency", "1", "-rc", "cbr"};
  } else if (encoder == "h264_qsv") {
    a = {"-c:v", "h264_qsv", "-preset", "veryfast", "-look_ahead", "0"};
  } else if (encoder == "h264_amf") {
    a = {"-c:v", "h264_amf", "-usage", "ultralowlatency", "-quality", "speed", "-rc", "cbr", "-forced_idr", "1"};
  } else if (encoder == "h264_mf") {
    a = {"-c:v", "h264_mf", "-hw_encoding", "1", "-scenario", "display_remoting"};
  } else {
    // repeat-headers=1 writes the parameter sets before each key frame, so a decoder can start at
    // one in mid-stream.
    a = {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-x264-params", "repeat-headers=1"};
  }
  if (low) {
    // No B-frames, because reordering them would add delay. A key frame comes at least every 30
    // frames, one second at 30 fps.
    append(a, {"-g", "30", "-bf", "0", "-b:v", "3M", "-maxrate", "4M", "-bufsize", "2M"});
  } else {
    // 60 frames are one second at 60 fps, but two for GDI capture, which runs at 30.
    append(a, {"-g", "60", "-bf", "0", "-b:v", "8M", "-maxrate", "10M", "-bufsize", "4M"});
  }
  return a;
}

std::vector<std::string> captureInputArgs(const CaptureSetup& setup) {
  Args a = {"-hide_banner", "-loglevel", "error"};
  switch (setup.method) {
    case CaptureMethod::DesktopDuplication:
      // ddagrab delivers GPU frames; hwdownload has to copy them to system memory before the
      // software scaler can read them.
      append(a, {"-f", "lavfi", "-i", "ddagrab=framerate=" + rate(setup.low) + ":draw_mouse=1", "-vf",
                 "hwdownload,format=bgra," + scaleNv12(setup.low)});
      break;
    case CaptureMethod::Gdi:
      // GDI grabbing is slow: 30 fps whatever the quality.
      append(a, {"-f", "gdigrab", "-framerate", "30", "-draw_mouse", "1", "-i", "desktop", "-vf",
                 scaleNv12(setup.low)});
      break;
    case CaptureMethod::WindowGraphics:
      append(a, {"-f", "lavfi", "-i",
                 "gfxcapture=hwnd=" + std::to_string(setup.window) + ":max_framerate=" + rate(setup.low) +
                     ":capture_cursor=1:resize_mode=scale_aspect",
                 "-vf", "hwdownload,format=bgra," + scaleNv12(setup.low)});
      break;
    case CaptureMethod::X11:
      append(a, {"-f", "x11grab"});
      // An input option, so it has to come before -i.
      if (setup.window != 0) append(a, {"-window_id", std::to_string(setup.window)});
      append(a, {"-framerate", rate(setup.low), "-draw_mouse", "1", "-i", setup.display, "-vf", scaleNv12(setup.low)});
      break;
  }
  return a;
}

std::vector<std::string> captureArgs(const CaptureSetup& setup) {
  Args a = captureInputArgs(setup);
  append(a, encoderArgsFor(setup.encoder, setup.low));
  // AccessUnitCutter cuts the stream at the delimiters inserted here; without them it would give
  // out no units.
  append(a, {"-bsf:v", "h264_metadata=aud=insert", "-f", "h264", "-"});
  return a;
}

std::vector<std::string> grayProbeArgs(const std::vector<std::string>& input) {
  Args a = {"-hide_banner", "-loglevel", "error"};
  append(a, input);
  // Raw grey video has no headers and one byte per pixel, so a reader can find frames by size
  // alone.
  append(a, {"-frames:v", "3", "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"});
  return a;
}

}  // namespace host::desktop
