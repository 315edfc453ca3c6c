/*
 * Wraps the Windows calls that list, name, activate and place windows and post keys to them, with
 * WindowHandle values in and out. Failed queries give empty strings or rectangles with ok false.
 * Activation reports nothing, so a caller that needs to know asks foregroundWindow afterwards. A
 * rectangle read by windowPlacement can be handed back to setWinRect, since both count the outer
 * frame with its invisible borders.
 */
#include <windows.h>
#include <dwmapi.h>

#include <vector>

#include "desktop/input.h"
#include "desktop/keys.h"
#include "desktop/window_ops.h"
#include "platform/win32/utf16.h"

namespace host::desktop {

namespace {

HWND toHwnd(WindowHandle h) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(h)); }
WindowHandle toHandle(HWND h) { return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(h)); }

// Runs inside EnumWindows, so the pointer to the caller's vector stays valid; returning TRUE keeps
// the enumeration going.
BOOL CALLBACK collect(HWND h, LPARAM param) {
  auto* out = reinterpret_cast<std::vector<TopWindow>*>(param);
  TopWindow t;
  t.handle = toHandle(h);
  t.visible = IsWindowVisible(h) != 0;
  t.tool = (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
  DWORD cloaked = 0;
  // A window whose cloak state cannot be read is recorded as not cloaked.
  if (FAILED(DwmGetWindowAttribute(h, DWMWA_CLOAKED, &cloaked, sizeof cloaked))) cloaked = 0;
  t.cloaked = cloaked != 0;
  out->push_back(t);
  return TRUE;
}

}  // namespace

std::vector<TopWindow> topLevelWindows() {
  std::vector<TopWindow> out;
  EnumWindows(collect, reinterpret_cast<LPARAM>(&out));
  return out;
}

std::string winTitle(WindowHandle h) {
  int n = GetWindowTextLengthW(toHwnd(h));
  if (n <= 0) return {};
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  // The title may change between the two calls, so the number of units really copied decides the
  // length, without the closing zero.
  int got = GetWindowTextW(toHwnd(h), text.data(), n + 1);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return platform::win32::toUtf8(text);
}

std::string winExe(WindowHandle h) {
  DWORD pid = 0;
  GetWindowThreadProcessId(toHwnd(h), &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return {};
  std::wstring path(1024, L'\0');
  // Goes in as the capacity and comes back as the length without the zero. A path that does not
  // fit makes the call fail, and the name is then empty.
  DWORD size = static_cast<DWORD>(path.size());
  bool ok = QueryFullProcessImageNameW(process, 0, path.data(), &size) != 0;
  CloseHandle(process);
  if (!ok) return {};
  path.resize(size);
  size_t slash = path.find_last_of(L"\\/");
  return platform::win32::toUtf8(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

bool windowMinimised(WindowHandle h) { return IsIconic(toHwnd(h)) != 0; }

WindowHandle foregroundWindow() { return toHandle(GetForegroundWindow()); }

void activateWindow(WindowHandle h) {
  if (IsIconic(toHwnd(h))) ShowWindow(toHwnd(h), SW_RESTORE);
  // The system lets a process take the foreground after it sent input: an Alt tap is such input.
  sendKey(kVkAlt, false);
  sendKey(kVkAlt, true);
  SetForegroundWindow(toHwnd(h));
}

void postKeyToWindow(WindowHandle h, std::uint16_t vk, bool up) {
  UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
  PostedKey k = postedKey(vk, scan, up);
  // Posting queues the message and returns at once, and the window needs no focus to get it.
  PostMessageW(toHwnd(h), k.message, vk, static_cast<LPARAM>(k.lParam));
}

// SW_RESTORE would shrink a maximised window too, which is why fitWindow tests windowMinimised
// first.
void unminimiseWindow(WindowHandle h) { ShowWindow(toHwnd(h), SW_RESTORE); }

WinRect windowPlacement(WindowHandle h) {
  RECT r{};
  if (!GetWindowRect(toHwnd(h), &r)) return {};
  return {r.left, r.top, r.right, r.bottom, r.left < r.right && r.top < r.bottom};
}

WinRect workArea() {
  RECT r{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) return {};
  return {r.left, r.top, r.right, r.bottom, r.left < r.right && r.top < r.bottom};
}

void setWinRect(WindowHandle h, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  // Takes edges but passes on a size: left 100 and right 900 become a width of 800. The flags
  // leave stacking order and focus alone.
  SetWindowPos(toHwnd(h), nullptr, left, top, right - left, bottom - top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Belongs before any use of window coordinates, because Windows scales those for a process that is
// not DPI aware.
void makeDpiAware() {
  // Looked up at run time: older systems lack the call, and the process then keeps the system's default.
  using SetContext = BOOL(WINAPI*)(HANDLE);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto set = user32 ? reinterpret_cast<SetContext>(
                          reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                    : nullptr;
  if (set) set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
}

}  // namespace host::desktop
