#pragma once

#include <string>
#include <string_view>

#include "desktop/window_target.h"
#include "net/http.h"

namespace host::game {

// The add-on's state as its strip shows it.
struct WowState {
  bool phone = false, win = false, ingame = false, ok = false;
};

// The game window to read: the one `target` names, else the first listed game window, else 0.
desktop::WindowHandle wowHwnd(std::string_view target);

// The strip read from the window's own rendering of its w × h client area; ok false when that rendering
// cannot be had or comes back all black.
WowState wowStateCovered(desktop::WindowHandle window, int w, int h, double scale);
// The state of one window: its rendering first, else the screen where the strip is not covered.
WowState wowStateOf(desktop::WindowHandle window);
WowState wowState(std::string_view target);
// Whether a read takes the strip's sample row in one call per source instead of one call per pixel (the
// default); the values are the same either way.
void readStripRowOnce(bool once);

// The "/api/wowstate" body for a state, with the last read's cells when they apply; a line feed at the end.
std::string wowStateReply(const WowState& state);

// "/api/wowstate".
void handleWowState(net::Response& w, net::Request& r);
void registerWowStateRoute();

}  // namespace host::game
