/*
 * Prepares the ffmpeg command that captures one window or the whole desktop, and keeps the choice
 * of method for the whole desktop on Windows. captureCmd first makes sure ffmpeg is present, then
 * builds a window capture, or runs the black probe and builds a desktop capture. The choice is
 * held in useGdigrab: the probe or onCaptureFailedFast sets it, and only resetCaptureState clears
 * it. Window captures do not consult it.
 */
#include "desktop/capture_cmd.h"

#include <atomic>

#include "base/log.h"
#include "desktop/capture_args.h"
#include "desktop/capture_backend.h"
#include "desktop/capture_quality.h"
#include "desktop/desk_times.h"
#include "desktop/encoder_pick.h"
#include "desktop/lock_state.h"
#include "desktop/window_target.h"
#include "media/ffmpeg_tool.h"
#include "platform/system.h"

namespace host::desktop {

namespace {

std::atomic<bool> useGdigrab{false};
std::atomic<int> blackProbed{0};

// Bytes in one 160x90 frame at one byte per pixel: 14400. The scale filters in blackProbeOnce must
// keep to this size.
constexpr size_t kGrayFrame = 160 * 90;

platform::ProcessSpec toolCommand(std::vector<std::string> args) {
  platform::ProcessSpec cmd;
  cmd.program = media::ffmpegPath();
  cmd.args = std::move(args);
  // The tool's stdout carries binary picture data, which error text mixed into it would corrupt.
  cmd.output = platform::OutputMode::Separate;
  cmd.killTree = true;
  return cmd;
}

CaptureSetup setupNow(CaptureMethod method, WindowHandle window, std::string display) {
  CaptureSetup setup;
  // Encoder and quality are read at this moment, so a later quality switch takes effect only in a
  // newly built command.
  setup.encoder = pickEncoder();
  setup.low = deskLowQ();
  setup.method = method;
  setup.window = window;
  setup.display = std::move(display);
  return setup;
}

#ifndef _WIN32
std::string displayName() { return platform::getEnv("DISPLAY").value_or(""); }
#endif

Result<CaptureCommand> windowCapture(std::string_view win) {
  WindowHandle h = targetHwnd(win);
  if (h == 0) return fail<CaptureCommand>(Error("那個視窗已經關掉了"));
  // Comes before winRect so that the size is read after the window has been restored.
  restoreIfMinimised(h);
  WinRect r = winRect(h);
#ifdef _WIN32
  CaptureSetup setup = setupNow(CaptureMethod::WindowGraphics, h, "");
#else
  std::string display = displayName();
  if (display.empty()) return fail<CaptureCommand>(Error("沒有 DISPLAY"));
  CaptureSetup setup = setupNow(CaptureMethod::X11, h, display);
#endif
  return {{toolCommand(captureArgs(setup)), r.right - r.left, r.bottom - r.top}, Error()};
}

Result<CaptureCommand> deskFFmpeg(int w, int h) {
#ifdef _WIN32
  CaptureSetup setup =
      setupNow(useGdigrab.load() ? CaptureMethod::Gdi : CaptureMethod::DesktopDuplication, 0, "");
#else
  std::string display = displayName();
  if (display.empty()) return fail<CaptureCommand>(Error("沒有 DISPLAY"));
  CaptureSetup setup = setupNow(CaptureMethod::X11, 0, display);
#endif
  return {{toolCommand(captureArgs(setup)), w, h}, Error()};
}

}  // namespace

Result<CaptureCommand> captureCmd(std::string_view win) {
  if (Error err = media::ensureFFmpeg()) {
    return fail<CaptureCommand>(Error("電腦畫面元件（ffmpeg）下載失敗，請確認網路後再試：" + err.text()));
  }
  if (!win.empty()) return windowCapture(win);
#ifndef _WIN32
  if (displayName().empty()) return fail<CaptureCommand>(Error("沒有 DISPLAY"));
#endif
  VirtualScreen screen = virtualScreen();
  // Has to precede deskFFmpeg, which reads the flag the probe may set. The call that runs the
  // probe waits here for up to two ffmpeg runs.
  blackProbeOnce();
  return deskFFmpeg(screen.w, screen.h);
}

std::vector<std::string> encoderArgs(std::string_view encoder) { return encoderArgsFor(encoder, deskLowQ()); }

GrayMean grabGrayMean(const std::vector<std::string>& input) {
  auto run = platform::runProcess(toolCommand(grayProbeArgs(input)), deskTimes().probeRun);
  if (!run.ok() || run.value.timedOut || run.value.out.size() < kGrayFrame) return {};
  // Frames are taken from the end: three make 43200 bytes, and the last starts at 28800.
  std::string_view last = std::string_view(run.value.out).substr(run.value.out.size() - kGrayFrame);
  std::uint64_t sum = 0;
  for (unsigned char c : last) sum += c;
  return {true, static_cast<double>(sum) / static_cast<double>(kGrayFrame)};
}

BlackProbeVerdict judgeBlackProbe(GrayMean a, const std::function<GrayMean()>& probeB) {
  // Brightness runs from 0 to 255. When probe A failed or reached 6, duplication stays, probe B is
  // not run and nothing is logged.
  if (!a.ok || a.mean >= 6.0) return {};
  GrayMean b = probeB();
  // B must be clearly bright to prove A wrong: A 2.0 with B 45.0 chooses GDI, while A 2.0 with B
  // 10.0 keeps ddagrab, as the screen may really be dark.
  if (b.ok && b.mean >= 20.0) {
    return {true, fmt::format("ddagrab 畫面全黑（亮度 {:.1f}，GDI {:.1f}；可能是雙顯卡），改用 gdigrab", a.mean, b.mean)};
  }
  return {false, fmt::format("整台電腦畫面偏黑（ddagrab {:.1f}、GDI {:.1f}，ok={}）：照用 ddagrab", a.mean, b.mean,
                             b.ok ? "true" : "false")};
}

void blackProbeOnce() {
#ifdef _WIN32
  if (useGdigrab.load()) return;
  if (isDeskLocked()) return;  // the once-flag stays unused: the next whole-desktop start probes
  int expected = 0;
  // Only the caller that turns 0 into 1 runs the probe. Another one arriving meanwhile goes on
  // with the method in force and does not wait for the verdict.
  if (!blackProbed.compare_exchange_strong(expected, 1)) return;
  GrayMean a = grabGrayMean({"-f", "lavfi", "-i", "ddagrab=framerate=5:draw_mouse=0", "-vf",
                             "hwdownload,format=bgra,scale=160:90"});
  BlackProbeVerdict verdict = judgeBlackProbe(a, [] {
    return grabGrayMean(
        {"-f", "gdigrab", "-framerate", "5", "-draw_mouse", "0", "-i", "desktop", "-vf", "scale=160:90"});
  });
  if (verdict.useGdi) useGdigrab.store(true);
  if (!verdict.line.empty()) logLine(verdict.line);
#endif
  // X has one capture method: nothing to choose between.
}

void onCaptureFailedFast() {
  // exchange returns the earlier value, so repeated failures switch and log only once.
  if (useGdigrab.exchange(true)) return;
  logLine("ddagrab 抓不到畫面，改用 gdigrab");
}

bool usingGdigrab() { return useGdigrab.load(); }

void resetCaptureState() {
  useGdigrab.store(false);
  blackProbed.store(0);
}

}  // namespace host::desktop
