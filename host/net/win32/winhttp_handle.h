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

// A session with the system's proxy settings (automatic where the system has it), TLS 1.2 or newer. flags as
// for WinHttpOpen (WINHTTP_FLAG_ASYNC).
WinHttpHandle openWinHttpSession(DWORD flags = 0);

// What a WINHTTP_CALLBACK_STATUS_SECURE_FAILURE's flags say was wrong with the server's certificate.
std::string certificateFailure(DWORD secureFlags);

// The last WinHTTP failure in words: time-outs as "timed out", certificate problems as such, with the flags of
// the secure-failure notification when one came.
std::string winHttpFailure(const char* step, DWORD code, DWORD secureFlags = 0);

// Sets all of request's time-outs to what is left until deadline, or to none at all (WinHTTP's defaults,
// 30 s for receiving among them, would otherwise apply). False once the deadline has passed.
bool applyDeadline(HINTERNET request, std::optional<std::chrono::steady_clock::time_point> deadline);

}  // namespace host::net::detail
