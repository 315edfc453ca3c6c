/*
 * Restores minimised windows and reads the mouse position together with the system's error text.
 */
#include <windows.h>

#include "desktop/capture_backend.h"
#include "platform/win32/os_error.h"

namespace host::desktop {

static HWND toHwnd(WindowHandle h) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(h)); }

void restoreIfMinimised(WindowHandle h) {
  // Without the test, SW_RESTORE would also shrink a maximised window.
  if (IsIconic(toHwnd(h))) ShowWindow(toHwnd(h), SW_RESTORE);
}

CursorPos cursorPos() {
  POINT p{};
  // Cleared first, because a successful call need not reset the code and a stale one would then
  // reach the text.
  SetLastError(0);
  BOOL ok = GetCursorPos(&p);
  DWORD code = GetLastError();
  // The system's text alone, without osError's "what: " prefix.
  std::string text = platform::win32::osError("", code).text().substr(2);
  return {p.x, p.y, ok ? 1 : 0, text};
}

}  // namespace host::desktop
