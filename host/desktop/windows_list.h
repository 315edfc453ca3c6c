#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/window_target.h"
#include "net/http.h"

namespace host::desktop {

// One window a phone may pick.
struct winInfo {
  std::string id;
  std::string title;
  std::string exe;
  std::int32_t w = 0, h = 0;
  bool min = false;
  bool operator==(const winInfo&) const = default;
};

// Whether a window with this title, rectangle and state is worth listing: a usable rectangle that is either
// minimised or at least 120 × 80, or a minimised window whose rectangle is unusable.
bool listableWindow(const std::string& title, const WinRect& rect, bool minimised);

// The windows a user could pick, in the system's order.
std::vector<winInfo> listWindows();

// The "/api/windows" reply body for a list: {"list":[...]|null,"ok":true} and a line feed.
std::string windowsReply(const std::vector<winInfo>& list);

// "/api/windows".
void handleWindows(net::Response& w, net::Request& r);

}  // namespace host::desktop
