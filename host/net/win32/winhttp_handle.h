#pragma once

// WinHTTP handles and errors for the Windows clients; included by host/net/win32 sources only.

#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <optional>
#include <string>

namespace host::net::detail {

// Owns one WinHTTP handle; closing it also ends calls blocked on it.
class WinHttpHandle {
 public:
  WinHttpHandle() = default;
  explicit WinHttpHandle(HINTERNET h) : h_(h) {}
  ~WinHttpHandle() { reset(); }
  WinHttpHandle(WinHttpHandle&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  WinHttpHandle& operator=(WinHttpHandle&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = o.h_;
      o.h_ = nullptr;
    }
    return *this;
  }
  void reset() {
    if (h_) WinHttpCloseHandle(h_);
    h_ = nullptr;
  }
  HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HINTERNET h_ = nullptr;
};

// A session with the system's proxy settings (automatic where the system has it).
WinHttpHandle openWinHttpSession();

// The last WinHTTP failure in words: time-outs as "timed out", certificate problems as such.
std::string winHttpFailure(const char* step, DWORD code);

// Sets all of request's time-outs to what is left until deadline, or to none at all (WinHTTP's defaults,
// 30 s for receiving among them, would otherwise apply). False once the deadline has passed.
bool applyDeadline(HINTERNET request, std::optional<std::chrono::steady_clock::time_point> deadline);

}  // namespace host::net::detail
