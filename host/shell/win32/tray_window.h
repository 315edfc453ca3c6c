#pragma once

#include <windows.h>

#include <string>

#include "shell/tray_menu.h"

namespace host {

// The tray icon on a hidden window of the calling thread, with the menu drawn from the model. Clicks are
// handled on this thread (each action that takes long starts a task of its own).
class TrayWindow {
 public:
  explicit TrayWindow(TrayMenu& menu);
  ~TrayWindow();
  TrayWindow(const TrayWindow&) = delete;
  TrayWindow& operator=(const TrayWindow&) = delete;

  // Runs the message loop until the window closes.
  void loop();
  // Closes the window (from any thread); loop() then returns.
  void close();

  HWND hwnd() const { return hwnd_; }
  HMENU menu() const { return menu_; }
  // The tooltip that follows the highlighted menu row, and the text it shows now (empty: hidden).
  HWND tip() const { return tip_; }
  const std::wstring& tipText() const { return tipText_; }
  // The icon was added to the notification area.
  bool iconAdded() const { return added_; }
  // The command id the menu gives a row.
  static UINT commandOf(TrayItemId id) { return 1000 + static_cast<UINT>(id); }

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
  void addIcon();
  void rebuildMenu();
  void showMenu();
  void makeTip();
  void showTip(HMENU menu, UINT command);

  TrayMenu& model_;
  HWND hwnd_ = nullptr;
  HMENU menu_ = nullptr;
  HICON icon_ = nullptr;
  HWND tip_ = nullptr;
  std::wstring tipText_;
  bool added_ = false;
  UINT taskbarCreated_ = 0;
};

}  // namespace host
