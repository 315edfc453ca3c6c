/*
 * Asks Windows whether the input desktop is the user's, whether the session is locked and whether
 * the foreground process is elevated, and requests that the machine stay awake. The queries keep
 * no state between calls and release each handle or buffer before returning. Failures differ by
 * query: an unreadable session is not ok, a desktop that cannot be opened counts as locked, and an
 * unreadable token counts as elevated.
 */
#include <windows.h>
#include <wtsapi32.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <span>

#include "desktop/keep_awake_backend.h"
#include "desktop/lock_state.h"
#include "desktop/win32/wts_info_ex.h"

namespace host::desktop {

namespace {
// WTSSessionInfoEx; mingw's headers stop before it.
constexpr auto kSessionInfoEx = static_cast<WTS_INFO_CLASS>(25);
static_assert(offsetof(WtsInfoEx, Data.WTSInfoExLevel1.SessionFlags) == kSessionFlagsOffset,
              "the portable reader takes the session flags from where the structure has them");
}  // namespace

bool isDeskLocked() {
  HDESK desk = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
  // An ordinary process is refused the secure desktop of a lock screen or UAC prompt, so a failed
  // open is itself the answer.
  if (!desk) return true;
  wchar_t name[64] = {};
  bool named = GetUserObjectInformationW(desk, UOI_NAME, name, sizeof name, nullptr) != 0;
  CloseDesktop(desk);
  if (!named) return false;
  name[63] = 0;
  return std::wcscmp(name, L"Default") != 0;
}

SessionLock sessionLocked() {
  LPWSTR buffer = nullptr;
  DWORD size = 0;
  if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, kSessionInfoEx, &buffer,
                                   &size) ||
      !buffer) {
    return {};
  }
  // The parser copies the values out, so the buffer can be freed before lock is returned.
  SessionLock lock = sessionLockFromInfo(std::span(reinterpret_cast<const std::byte*>(buffer), size));
  WTSFreeMemory(buffer);
  return lock;
}

namespace {

// The elevation of a process token; nothing when it cannot be read.
std::optional<bool> tokenElevated(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return std::nullopt;
  TOKEN_ELEVATION elevation{};
  DWORD got = 0;
  bool ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &got) != 0;
  CloseHandle(token);
  if (!ok) return std::nullopt;
  return elevation.TokenIsElevated != 0;
}

}  // namespace

bool foregroundElevated() {
  HWND fg = GetForegroundWindow();
  if (!fg) return false;
  DWORD pid = 0;
  GetWindowThreadProcessId(fg, &pid);
  if (pid == 0) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  // A process this one may not even query counts as elevated.
  if (!process) return true;
  std::optional<bool> theirs = tokenElevated(process);
  CloseHandle(process);
  if (!theirs) return true;
  if (!*theirs) return false;
  // Windows blocks injected input only towards a higher integrity level, so an elevated foreground
  // window is no obstacle when this process is elevated too.
  std::optional<bool> ours = tokenElevated(GetCurrentProcess());
  if (!ours) return true;
  return !*ours;
}

// ES_CONTINUOUS makes the request last while the calling thread lives; without it the call would
// only reset the idle timers once.
bool requestKeepAwake() { return SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED) != 0; }

}  // namespace host::desktop
