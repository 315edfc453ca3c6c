/*
 * Goes from window to process id to process handle to image path, giving up with an empty text at
 * the first step that fails.
 */
#include "game/game_window.h"

#include <windows.h>

#include "platform/win32/utf16.h"

namespace host {

std::string windowImagePath(desktop::WindowHandle h) {
  HWND hwnd = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(h));
  if (!hwnd || !IsWindow(hwnd)) return "";
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == 0) return "";
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);  // 0x1000: enough for the image
  if (!process) return "";
  wchar_t path[1024];
  // Passed in as the buffer's capacity in characters and returned as the path's length without the
  // terminator, which the view below relies on.
  DWORD size = 1024;
  BOOL ok = QueryFullProcessImageNameW(process, 0, path, &size);
  CloseHandle(process);
  return ok ? platform::win32::toUtf8(std::wstring_view(path, size)) : "";
}

}  // namespace host
