#include "net/win32/winhttp_handle.h"

#include <winsock2.h>

#include <algorithm>

namespace host::net::detail {

WinHttpHandle openWinHttpSession() {
  HINTERNET h = WinHttpOpen(L"Corvane", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
  // Before Windows 8.1 (and under wine) only the configured default proxy is known.
  if (!h)
    h = WinHttpOpen(L"Corvane", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  return WinHttpHandle(h);
}

std::string winHttpFailure(const char* step, DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // what wine's WinHTTP reports
      return "timed out";
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      return "tls: certificate refused (WinHTTP error " + std::to_string(code) + ")";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return std::string(step) + ": connection refused";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return std::string(step) + ": host name not resolved";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return std::string(step) + ": connection reset";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return std::string(step) + ": invalid server response";
    case ERROR_WINHTTP_OPERATION_CANCELLED:
      return std::string(step) + ": connection closed";
    default:
      return std::string(step) + ": WinHTTP error " + std::to_string(code);
  }
}

bool applyDeadline(HINTERNET request, std::optional<std::chrono::steady_clock::time_point> deadline) {
  int ms = 0;  // none
  if (deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    ms = static_cast<int>(std::min<long long>(left.count(), 0x7fffffff));
  }
  WinHttpSetTimeouts(request, ms, ms, ms, ms);
  return true;
}

}  // namespace host::net::detail
