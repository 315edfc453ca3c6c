#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "desktop/window_target.h"

namespace host::desktop {

// How the picture is taken.
enum class CaptureMethod {
  DesktopDuplication,  // Windows: the ddagrab source, GPU frames
  Gdi,                 // Windows: the gdigrab device
  WindowGraphics,      // Windows: one window through gfxcapture
  X11,                 // Linux: x11grab of the display, or of one window
};

// Everything a capture command depends on; the builders below are pure functions of it.
struct CaptureSetup {
  CaptureMethod method = CaptureMethod::DesktopDuplication;
  bool low = false;           // low quality: 30 fps, 1280 wide, lower rates
  std::string encoder;        // as pickEncoder named it
  WindowHandle window = 0;    // WindowGraphics, and X11 when not 0
  std::string display;        // X11: the DISPLAY value
};

// The encoder's own arguments, then the rate arguments of the quality level. Unknown names give libx264.
std::vector<std::string> encoderArgsFor(std::string_view encoder, bool low);

// The input part (source, frame rate, scaling to nv12).
std::vector<std::string> captureInputArgs(const CaptureSetup& setup);

// The whole argument list: input, encoder and rates, then an Annex-B stream with delimiters on stdout.
std::vector<std::string> captureArgs(const CaptureSetup& setup);

// The arguments of a brightness probe: the given input, three frames as 8-bit grey on stdout.
std::vector<std::string> grayProbeArgs(const std::vector<std::string>& input);

}  // namespace host::desktop
