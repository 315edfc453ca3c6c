#include <windows.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "desktop/clipboard.h"
#include "desktop/clipboard_text.h"
#include "platform/win32/utf16.h"

namespace host::desktop {

bool setWinClipboard(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  std::wstring wide = platform::win32::toWide(text);
  bool open = false;
  for (int attempt = 0; attempt < 10 && !open; ++attempt) {
    open = OpenClipboard(nullptr) != 0;
    // Another program holds it for a moment (clipboard managers read each change).
    if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  if (!open) return false;
  EmptyClipboard();
  size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!mem) {
    CloseClipboard();
    return false;
  }
  void* dst = GlobalLock(mem);
  if (!dst) {
    GlobalFree(mem);
    CloseClipboard();
    return false;
  }
  std::memcpy(dst, wide.c_str(), bytes);
  GlobalUnlock(mem);
  bool ok = SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
  // The clipboard owns the memory only when it took it.
  if (!ok) GlobalFree(mem);
  CloseClipboard();
  return ok;
}

std::string getWinClipboard() {
  if (!OpenClipboard(nullptr)) return {};
  std::string text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
      // The text runs to its first zero unit, but no further than the memory block.
      size_t limit = GlobalSize(data) / sizeof(wchar_t);
      if (limit > kClipboardMaxUnits) limit = kClipboardMaxUnits;
      size_t n = 0;
      while (n < limit && units[n] != 0) ++n;
      // A cut in the middle of a surrogate pair would leave half a character.
      if (n == kClipboardMaxUnits && n > 0 && units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF) --n;
      text = platform::win32::toUtf8(std::wstring_view(units, n));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

}  // namespace host::desktop
