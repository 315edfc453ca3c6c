#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace host {

enum class TrayItemId { Status, Owner, Logout, SwitchAccount, Login, Manage, OpenLog, Autostart, Admin, Uninstall, Quit };

// One row of the tray menu as the system draws it.
struct TrayItem {
  TrayItemId id;
  std::string title;
  std::string tooltip;
  bool separatorBefore = false;
  bool disabled = false;
  bool checkable = false;
  bool checked = false;
};

// What the menu's items do; each runs on the click handler's task (long work starts a task of its own).
struct TrayActions {
  std::function<void()> logout, switchAccount, login, manage, openLog, uninstall, quit;
  std::function<void()> requestElevation;
  std::function<void()> autostartOn, autostartOff;
};

// The tray's rows, their state and the click dispatch, shared by the system backends.
class TrayMenu {
 public:
  TrayMenu(bool elevated, std::string ownerText, TrayActions actions);

  std::vector<TrayItem> items() const;
  // Handles a click on an item; the state change (a tick) is visible in items() afterwards.
  void click(TrayItemId id);
  // Takes the owner row's new text; true when it changed (the backend then redraws).
  bool setOwnerText(const std::string& text);

  // Told after any change of the rows' state, from the thread that made it.
  void onChange(std::function<void()> redraw);

 private:
  TrayItem& item(TrayItemId id);
  void changed();

  mutable std::mutex mu_;
  std::vector<TrayItem> items_;
  TrayActions actions_;
  bool elevated_;
  std::function<void()> redraw_;
};

// The tooltip of the tray icon.
inline constexpr const char* kTrayTooltip = "Corvane 遠端：分享中";

}  // namespace host
