#include "game/wow_state.h"

#include <atomic>
#include <map>
#include <vector>

#include "base/json.h"
#include "core/routes.h"
#include "desktop/screen_pixels.h"
#include "desktop/windows_list.h"
#include "game/wow_strip.h"
#include "game/wow_window.h"

namespace host::game {

using desktop::ColorRef;

desktop::WindowHandle wowHwnd(std::string_view target) {
  if (desktop::WindowHandle h = desktop::targetHwnd(target)) return h;
  for (const desktop::winInfo& w : desktop::listWindows())
    if (isWowWindow(w.exe, w.title)) return desktop::targetHwnd(w.id);
  return 0;
}

namespace {

std::atomic<bool> rowOnce{false};

// The sample row of one source, from column `left` on: read once up to the last position the scans reach
// (199), or pixel by pixel; cells beyond that are read on their own either way.
class SampleRow {
 public:
  SampleRow(desktop::PixelSource& source, int left, int row, double scale)
      : source_(source), left_(left), row_(row), scale_(scale) {
    if (rowOnce) cached_ = source.row(left, row, static_cast<int>(199 * scale) + 1);
  }
  ColorRef at(double x) {
    auto column = static_cast<size_t>(x * scale_);
    return column < cached_.size() ? cached_[column] : source_.pixel(left_ + static_cast<int>(column), row_);
  }

 private:
  desktop::PixelSource& source_;
  int left_, row_;
  double scale_;
  std::vector<ColorRef> cached_;
};

WowState readStrip(const PixelReader& read) {
  WowClass c = classifyWow(read);
  bool ingame = ingameScan(read);
  readWowCons(read);
  return {c.phone, c.win, ingame, true};
}

}  // namespace

WowState wowStateCovered(desktop::WindowHandle window, int w, int h, double scale) {
  auto rendering = desktop::screenReader().rendering(window, w, h);
  if (!rendering) return {};
  SampleRow row(*rendering, 0, h - static_cast<int>(3 * scale), scale);
  std::uint64_t brightness = 0;
  PixelReader read = [&](double x) -> ColorRef {
    ColorRef c = row.at(x);
    if (c == desktop::kNoPixel) return desktop::colorRef(0, 0, 0);
    brightness += desktop::redOf(c) + desktop::greenOf(c) + desktop::blueOf(c);
    return c;
  };
  WowState s = readStrip(read);
  // A window the system could not render comes back black: then only the screen can tell.
  if (s.phone || s.ingame || brightness != 0) return s;
  return {};
}

WowState wowStateOf(desktop::WindowHandle window) {
  desktop::ScreenReader& screen = desktop::screenReader();
  if (!window || screen.minimised(window)) return {};
  desktop::ClientArea area = screen.clientArea(window);
  if (area.w < 50 || area.h < 50) return {};
  StripGeometry g = stripGeometry(area.h);
  if (WowState s = wowStateCovered(window, area.w, area.h, g.scale); s.ok) return s;
  int y = area.y + g.row;
  desktop::PointWindow over = screen.windowAt(area.x + 2, y);
  if (over.window && over.window != window && over.root != window) return {};
  auto pixels = screen.screen();
  if (!pixels) return {};
  SampleRow row(*pixels, area.x, y, g.scale);
  return readStrip([&](double x) { return row.at(x); });
}

void readStripRowOnce(bool once) { rowOnce = once; }

WowState wowState(std::string_view target) { return wowStateOf(wowHwnd(target)); }

std::string wowStateReply(const WowState& state) {
  // Built from a sorted map so the keys come out in order, as every map reply of the host.
  std::map<std::string, Json> fields = {
      {"ok", state.ok}, {"phone", state.phone}, {"win", state.win}, {"ingame", state.ingame}};
  if (state.ok && state.phone) {
    WowCons cons = wowConsNow();
    if (cons.valid) fields["cons"] = Json::array({cons.cells[0], cons.cells[1], cons.cells[2], cons.cells[3]});
  }
  Json out = Json::object();
  for (auto& [key, value] : fields) out[key] = std::move(value);
  return jsonWrite(out) + "\n";
}

void handleWowState(net::Response& w, net::Request& r) {
  WowState state = wowState(r.query("win"));
  w.setHeader("Cache-Control", "no-store");
  net::reply(w, 200, "application/json", wowStateReply(state));
}

void registerWowStateRoute() { addRoute("/api/wowstate", handleWowState); }

}  // namespace host::game
