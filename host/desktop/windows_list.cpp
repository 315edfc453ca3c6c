/*
 * Answers the window-picking request: walks the system's top-level windows, drops those not worth
 * offering, and writes the rest as JSON in the same order.
 */
#include "desktop/windows_list.h"

#include "base/json.h"
#include "desktop/window_ops.h"

namespace host::desktop {

bool listableWindow(const std::string& title, const WinRect& rect, bool minimised) {
  if (title.empty() || title == "Program Manager") return false;
  // Without a usable rectangle there is no size to judge, so only a minimised window passes.
  if (!rect.ok) return minimised;
  // Computed wide: a rectangle from another process may be anywhere in the 32-bit range.
  std::int64_t width = std::int64_t{rect.right} - rect.left, height = std::int64_t{rect.bottom} - rect.top;
  // Edges at -100 and 20 give a width of 120, which just passes; 119 fails unless minimised.
  return minimised || (width >= 120 && height >= 80);
}

std::vector<winInfo> listWindows() {
  std::vector<winInfo> list;
  for (const TopWindow& t : topLevelWindows()) {
    // The flags come with the listing, so rejected windows cost no title, rectangle or state
    // query.
    if (!t.visible || t.tool || t.cloaked) continue;
    std::string title = winTitle(t.handle);
    WinRect rect = winRect(t.handle);
    bool minimised = windowMinimised(t.handle);
    if (!listableWindow(title, rect, minimised)) continue;
    // The sizes as computed, wrapping like the 32-bit fields they are, also for a bad rectangle.
    auto width = static_cast<std::int32_t>(static_cast<std::uint32_t>(rect.right) - static_cast<std::uint32_t>(rect.left));
    // Subtracting as unsigned avoids signed overflow, which would be undefined; a minimised window
    // can reach here with an unusable rectangle.
    auto height = static_cast<std::int32_t>(static_cast<std::uint32_t>(rect.bottom) - static_cast<std::uint32_t>(rect.top));
    // The "w" prefix and decimal handle are the form parseWindowId reads back.
    list.push_back({"w" + std::to_string(t.handle), std::move(title), winExe(t.handle), width, height, minimised});
  }
  return list;
}

std::string windowsReply(const std::vector<winInfo>& list) {
  Json out = Json::object();
  if (list.empty()) {
    out["list"] = nullptr;
  } else {
    Json items = Json::array();
    for (const winInfo& i : list) {
      Json item = {{"id", i.id}, {"title", i.title}, {"exe", i.exe}, {"w", i.w}, {"h", i.h}};
      // A missing "min" means the window is not minimised.
      if (i.min) item["min"] = true;
      items.push_back(std::move(item));
    }
    out["list"] = std::move(items);
  }
  out["ok"] = true;
  return jsonWrite(out) + "\n";
}

void handleWindows(net::Response& w, net::Request&) { net::replyJson(w, windowsReply(listWindows())); }

}  // namespace host::desktop
