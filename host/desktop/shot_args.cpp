/*
 * Builds ffmpeg argument lists for a desktop JPEG, a cropped PNG and a three-frame encoding run.
 * Each list picks its grabber by src.x11 and then appends the output options. The order matters,
 * because ffmpeg applies options to the next input or output named after them.
 */
#include "desktop/shot_args.h"

#include <fmt/format.h>

#include <algorithm>

namespace host::desktop {

std::vector<std::string> deskShotArgs(const ShotSource& src, int width) {
  std::vector<std::string> a = {"-hide_banner", "-loglevel", "error"};
  if (src.x11) {
    // x11grab paces its first frames by the rate: at 1 a second one shot took 2 s, at 30 it is there at once.
    a.insert(a.end(), {"-f", "x11grab", "-framerate", "30", "-i", src.display});
  } else {
    a.insert(a.end(), {"-f", "gdigrab", "-framerate", "1", "-i", "desktop"});
  }
  // Height -2 keeps the aspect ratio but rounds to an even number: 1920x1080 at width 1000 gives
  // 562, not 562.5.
  a.insert(a.end(), {"-frames:v", "1", "-vf", "scale=" + std::to_string(width) + ":-2", "-q:v", "5", "-f", "image2",
                     "-c:v", "mjpeg", "pipe:1"});
  return a;
}

std::vector<std::string> cropArgs(const ShotSource& src, WindowHandle window, double x, double y, double w,
                                  double h) {
  // The request may overshoot the picture by a rounding margin; a crop past the edge fails in the grabber.
  w = std::min(w, 1.0 - x);
  // With y = 0.9 and h = 0.2, h becomes 0.1 and the crop ends at the bottom edge.
  h = std::min(h, 1.0 - y);
  // The quotes keep the commas inside min() from splitting the filter chain. Taking the smaller of
  // 128 and the region's size prevents enlarging: 256x64 becomes 128x32, while 64x32 stays as it
  // is.
  std::string crop = fmt::format("crop=iw*{:.4f}:ih*{:.4f}:iw*{:.4f}:ih*{:.4f},", w, h, x, y) +
                     "scale='min(128,iw)':'min(128,ih)':force_original_aspect_ratio=decrease";
  std::vector<std::string> a = {"-hide_banner", "-loglevel", "error"};
  if (src.x11) {
    a.insert(a.end(), {"-f", "x11grab"});
    if (window != 0) a.insert(a.end(), {"-window_id", std::to_string(window)});
    a.insert(a.end(), {"-i", src.display, "-vf", crop});
  } else {
    std::string input = window != 0 ? "gfxcapture=hwnd=" + std::to_string(window) + ":max_framerate=5"
                                    : "ddagrab=framerate=5";
    // Both sources deliver frames in GPU memory, so they are downloaded as bgra before the
    // software crop and scale can work on them.
    a.insert(a.end(), {"-f", "lavfi", "-i", input, "-vf", "hwdownload,format=bgra," + crop});
  }
  a.insert(a.end(), {"-frames:v", "1", "-f", "image2", "-c:v", "png", "-"});
  return a;
}

std::vector<std::string> diagArgs(const ShotSource& src) {
  std::vector<std::string> a = {"-hide_banner"};
  if (src.x11) {
    a.insert(a.end(), {"-f", "x11grab", "-framerate", "5", "-i", src.display});
  } else {
    a.insert(a.end(), {"-f", "gdigrab", "-framerate", "5", "-i", "desktop"});
  }
  a.insert(a.end(), {"-frames:v", "3", "-c:v", "libx264", "-preset", "ultrafast", "-bsf:v",
                     "h264_metadata=aud=insert", "-f", "h264", "-y", src.x11 ? "/dev/null" : "NUL"});
  return a;
}

}  // namespace host::desktop
