#include "shell/win32/tray_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <string>

#include "platform/win32/utf16.h"

namespace host {

namespace {

constexpr UINT kTrayCallback = WM_APP + 1;
constexpr UINT kRedraw = WM_APP + 2;
constexpr UINT kIconId = 1;
constexpr const wchar_t* kClassName = L"CorvaneTrayWindow";

// A menu title shows "&" as an underline marker: a relay text keeps its ampersands by doubling them.
std::wstring menuTitle(const std::string& text) {
  std::wstring out;
  for (wchar_t c : platform::win32::toWide(text)) {
    if (c == L'&') out += L'&';
    out += c;
  }
  return out;
}

// Cuts the text to capacity - 1 characters so the terminator always fits; capacity must be at
// least 1.
void copyInto(wchar_t* dest, size_t capacity, const std::wstring& text) {
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  text.copy(dest, n);
  dest[n] = L'\0';
}

}  // namespace

TrayWindow::TrayWindow(TrayMenu& menu) : model_(menu) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);  // fails harmlessly when a window before this one registered it
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  hwnd_ = CreateWindowExW(0, kClassName, L"Corvane", 0, 0, 0, 0, 0, nullptr, nullptr, instance, this);
  // The program's own icon resource (number 1); no icon when it cannot be read.
  icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                        GetSystemMetrics(SM_CYSMICON), 0));
  rebuildMenu();
  addIcon();
  makeTip();
  HWND target = hwnd_;
  model_.onChange([target] { PostMessageW(target, kRedraw, 0, 0); });
}

TrayWindow::~TrayWindow() {
  model_.onChange(nullptr);
  if (tip_) DestroyWindow(tip_);
  if (hwnd_) DestroyWindow(hwnd_);
  if (menu_) DestroyMenu(menu_);
  if (icon_) DestroyIcon(icon_);
}

void TrayWindow::addIcon() {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = hwnd_;
  nid.uID = kIconId;
  nid.uFlags = NIF_MESSAGE | NIF_TIP | (icon_ ? NIF_ICON : 0);
  nid.uCallbackMessage = kTrayCallback;
  nid.hIcon = icon_;
  copyInto(nid.szTip, sizeof nid.szTip / sizeof nid.szTip[0], platform::win32::toWide(kTrayTooltip));
  added_ = Shell_NotifyIconW(NIM_ADD, &nid) != FALSE;
}

// Menus show no tooltips of their own: one tracking tooltip follows the highlighted row (WM_MENUSELECT).
void TrayWindow::makeTip() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  const DWORD style = WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP | TTS_NOFADE | TTS_NOANIMATE;
  tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!tip_) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  tool.hwnd = hwnd_;
  tool.uId = 1;
  tool.lpszText = const_cast<wchar_t*>(L"");
  SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, 400);
}

void TrayWindow::showTip(HMENU menu, UINT command) {
  if (!tip_) return;
  std::wstring text;
  for (const auto& item : model_.items())
    if (commandOf(item.id) == command) text = platform::win32::toWide(item.tooltip);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = hwnd_;
  tool.uId = 1;
  if (text.empty() || !menu) {
    SendMessageW(tip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
    tipText_.clear();
    return;
  }
  tipText_ = text;
  tool.lpszText = tipText_.data();
  SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  // Beside the row: right of it, at its top.
  RECT row{};
  for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i)
    // No window: the popup's own is found.
    if (GetMenuItemID(menu, i) == command) GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &row);
  SendMessageW(tip_, TTM_TRACKPOSITION, 0, MAKELPARAM(row.right + 4, row.top));
  SendMessageW(tip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
}

void TrayWindow::rebuildMenu() {
  if (menu_) DestroyMenu(menu_);
  menu_ = CreatePopupMenu();
  for (const auto& item : model_.items()) {
    if (item.separatorBefore) AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
    UINT flags = MF_STRING | (item.disabled ? MF_GRAYED : 0) | (item.checked ? MF_CHECKED : 0);
    AppendMenuW(menu_, flags, commandOf(item.id), menuTitle(item.title).c_str());
  }
}

void TrayWindow::showMenu() {
  POINT at{};
  GetCursorPos(&at);
  // The menu closes on a click elsewhere only when the window is in front; WM_NULL lets it close at once.
  SetForegroundWindow(hwnd_);
  // The chosen row is not returned here: it arrives as WM_COMMAND in handle().
  TrackPopupMenu(menu_, TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd_, nullptr);
  PostMessageW(hwnd_, WM_NULL, 0, 0);
}

LRESULT CALLBACK TrayWindow::windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Messages sent during creation need hwnd_ before CreateWindowExW returns; any that come before
  // this one find no object and get the default handling.
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<TrayWindow*>(create->lpCreateParams)->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<TrayWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return self ? self->handle(msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT TrayWindow::handle(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == taskbarCreated_ && taskbarCreated_ != 0) {
    addIcon();  // the shell restarted and forgot every icon
    return 0;
  }
  switch (msg) {
    case kTrayCallback:
      if (LOWORD(lp) == WM_RBUTTONUP || LOWORD(lp) == WM_CONTEXTMENU || LOWORD(lp) == WM_LBUTTONUP) showMenu();
      return 0;
    case kRedraw:
      rebuildMenu();
      return 0;
    case WM_MENUSELECT:
      // A closed menu comes as flags 0xFFFF without a menu; a submenu or separator has no tip.
      showTip(HIWORD(wp) == 0xFFFF ? nullptr : reinterpret_cast<HMENU>(lp),
              (HIWORD(wp) & (MF_POPUP | MF_SEPARATOR)) ? 0 : LOWORD(wp));
      return 0;
    case WM_EXITMENULOOP:
      showTip(nullptr, 0);
      return 0;
    case WM_COMMAND: {
      UINT id = LOWORD(wp);
      if (id >= commandOf(TrayItemId::Status) && id <= commandOf(TrayItemId::Quit))
        model_.click(static_cast<TrayItemId>(id - 1000));
      return 0;
    }
    case WM_CLOSE: {
      NOTIFYICONDATAW nid{};
      nid.cbSize = sizeof nid;
      nid.hWnd = hwnd_;
      nid.uID = kIconId;
      Shell_NotifyIconW(NIM_DELETE, &nid);
      added_ = false;
      PostQuitMessage(0);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd_, msg, wp, lp);
  }
}

void TrayWindow::loop() {
  MSG msg;
  // GetMessageW gives 0 for WM_QUIT and -1 on an error; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void TrayWindow::close() { PostMessageW(hwnd_, WM_CLOSE, 0, 0); }

}  // namespace host
