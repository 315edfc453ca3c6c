#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/process.h"

namespace host::desktop {

// A prepared capture: the tool's command (not started) and the source size in pixels.
struct CaptureCommand {
  platform::ProcessSpec cmd;
  int w = 0, h = 0;
};

// The capture of a window id: empty for the whole desktop, "w<handle>" for one window.
Result<CaptureCommand> captureCmd(std::string_view win);

// The encoder arguments at the quality in force now.
std::vector<std::string> encoderArgs(std::string_view encoder);

// One run of the tool that ends in three 160x90 grey frames: ok with the last frame's mean brightness, not ok
// when less than a frame came within deskTimes().probeRun.
struct GrayMean {
  bool ok = false;
  double mean = 0;
};
GrayMean grabGrayMean(const std::vector<std::string>& input);

// Whether a black desktop duplication should give way to GDI: probe A (duplication) first, probe B (GDI) only
// when A looks black. The log line to write (empty: none).
struct BlackProbeVerdict {
  bool useGdi = false;
  std::string line;
};
BlackProbeVerdict judgeBlackProbe(GrayMean a, const std::function<GrayMean()>& probeB);

// The whole-desktop black probe, once per process on an unlocked desktop (Windows; one method on X).
void blackProbeOnce();

// A capture ended early without video: whole-desktop captures use GDI from now on.
void onCaptureFailedFast();

// Whether whole-desktop captures use GDI.
bool usingGdigrab();

// Tests: the process-wide capture state back to its start (duplication, probe not run).
void resetCaptureState();

}  // namespace host::desktop
