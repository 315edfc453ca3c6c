/*
 * Takes still pictures of the desktop or of part of a window by running ffmpeg once per picture
 * and returning its standard output. The HTTP handlers check the query, choose the arguments and
 * turn failures into replies. Desktop shots go through a cache whose lock is held during the run,
 * while crops and the diagnostic run the tool on every accepted request.
 */
#include "desktop/desk_shot.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "core/routes.h"
#include "desktop/capture_backend.h"
#include "desktop/desk_times.h"
#include "desktop/shot_args.h"
#include "desktop/window_target.h"
#include "media/ffmpeg_tool.h"
#include "platform/process.h"
#include "platform/system.h"

namespace host::desktop {

namespace {

ShotSource shotSource() {
#ifdef _WIN32
  return {};
#else
  // An unset DISPLAY becomes an empty text.
  return {true, platform::getEnv("DISPLAY").value_or("")};
#endif
}

// Shots run under a lock: a hung grabber would hold it for ever without the deadline.
Result<platform::RunOutput> runShotTool(std::vector<std::string> args, platform::OutputMode output) {
  platform::ProcessSpec cmd;
  cmd.program = media::ffmpegPath();
  cmd.args = std::move(args);
  cmd.output = output;
  cmd.killTree = true;
  if (cmd.program.empty()) return fail<platform::RunOutput>(Error("沒有 ffmpeg"));
  return platform::runProcess(cmd, deskTimes().toolRun);
}

Result<std::string> toolOutput(std::vector<std::string> args) {
  auto run = runShotTool(std::move(args), platform::OutputMode::Separate);
  if (!run.ok()) return fail<std::string>(run.err);
  // A tool that ran can still have failed, so its outcome is checked before its output is taken as
  // a picture.
  if (Error err = platform::runOutcome(run.value, "ffmpeg")) return fail<std::string>(err);
  return {std::move(run.value.out), Error()};
}

struct ShotCache {
  std::mutex mu;  // held for a whole request: concurrent ones share one run
  std::string jpeg;
  std::optional<std::chrono::steady_clock::time_point> at;
};

ShotCache& deskShotCache() {
  static ShotCache c;
  return c;
}

// A query number as the phone sent it; 0 when it is not one.
double queryNumber(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // The whole text must be a number: "0.5" gives 0.5, but "0.5px" gives 0.
  return end && *end == '\0' ? v : 0;
}

int queryInt(const std::string& text) {
  // Nine characters at most, so the largest value, 999999999, fits a 32-bit long and int without
  // overflow.
  if (text.empty() || text.size() > 9) return 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  return end && *end == '\0' ? static_cast<int>(v) : 0;
}

}  // namespace

Result<std::string> deskShotJPEG(int width) { return toolOutput(deskShotArgs(shotSource(), width)); }

Result<std::string> cropShot(std::string_view win, double x, double y, double w, double h) {
  // Comes first because the crop needs the tool in place; its error goes back to the caller.
  if (Error err = media::ensureFFmpeg()) return fail<std::string>(err);
  WindowHandle handle = targetHwnd(win);  // only this number, never the query text, reaches the filter
  return toolOutput(cropArgs(shotSource(), handle, x, y, w, h));
}

void handleDeskShot(net::Response& w, net::Request& r) {
  int width = queryInt(r.query("w"));
  auto& cache = deskShotCache();
  std::lock_guard lock(cache.mu);
  auto now = deskTimes().now();
  // The requested width matters only when a new shot is taken; a fresh cached picture is served at
  // the size it has.
  if (cache.jpeg.empty() || !cache.at || now - *cache.at > deskTimes().shotCache) {
    // 1920 is used as asked, while 100, 4000 or a missing width (read as 0) becomes 640.
    auto shot = deskShotJPEG(width >= 160 && width <= 1920 ? width : 640);
    // An output under 100 bytes is treated as no picture. The cache is left as it was, so the next
    // request tries again.
    if (!shot.ok() || shot.value.size() < 100) {
      w.writeHeader(204);
      return;
    }
    cache.jpeg = std::move(shot.value);
    // The clock is read again after the run, so a slow grab does not use up the picture's time in
    // the cache.
    cache.at = deskTimes().now();
  }
  w.setHeader("Cache-Control", "no-store");
  net::reply(w, 200, "image/jpeg", cache.jpeg);
}

void handleCrop(net::Response& w, net::Request& r) {
  double x = queryNumber(r.query("x")), y = queryNumber(r.query("y"));
  double cw = queryNumber(r.query("w")), ch = queryNumber(r.query("h"));
  // Every comparison with NaN is false: non-finite numbers are refused before the range test.
  bool finite = std::isfinite(x) && std::isfinite(y) && std::isfinite(cw) && std::isfinite(ch);
  // The rectangle is in fractions of the picture, with a little room for rounding: 0.5 + 0.5005
  // passes, 0.5 + 0.502 is refused.
  if (!finite || cw <= 0.002 || ch <= 0.002 || x < 0 || y < 0 || x + cw > 1.001 || y + ch > 1.001) {
    net::replyText(w, 400, "bad rect");
    return;
  }
  auto png = cropShot(r.query("win"), x, y, cw, ch);
  if (!png.ok()) {
    net::replyText(w, 500, png.err.text());
    return;
  }
  net::reply(w, 200, "image/png", png.value);
}

void handleDeskDiag(net::Response& w, net::Request& r) {
  if (!r.query("pos").empty()) {
    CursorPos p = cursorPos();
    net::reply(w, 200, "text/plain; charset=utf-8", fmt::format("cursor {},{} ok={} {}", p.x, p.y, p.ok, p.err));
    return;
  }
  auto run = runShotTool(diagArgs(shotSource()), platform::OutputMode::Combined);
  // The reply is 200 even when the tool failed; the error is reported in the body.
  Error err = run.ok() ? platform::runOutcome(run.value, "ffmpeg") : run.err;
  net::reply(w, 200, "text/plain; charset=utf-8",
             fmt::format("err={}\n{}", err ? err.text() : "<nil>", run.value.out));
}

void registerCropRoute() { addRoute("/api/crop", handleCrop); }

void resetDeskShotCache() {
  auto& cache = deskShotCache();
  std::lock_guard lock(cache.mu);
  cache.jpeg.clear();
  cache.at.reset();
}

}  // namespace host::desktop
