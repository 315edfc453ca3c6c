/*
 * Opens WinHTTP sessions with the proxy and TLS settings the clients share, puts WinHTTP's error
 * codes into words, and converts a deadline into request time-outs. The error text is built in two
 * layers: the general function picks the wording by code and passes certificate problems to the
 * one that spells out flag bits. Apart from the handles they are given or return, the functions
 * share no state.
 */
#include "net/win32/winhttp_handle.h"

#include <winsock2.h>

#include <algorithm>

namespace host::net::detail {

namespace {

// TLS 1.2 and newer only; systems that know no TLS 1.3 refuse its flag, and then get 1.2 alone.
void requireModernTls(HINTERNET session) {
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  // The option is taken or refused as a whole, so one unknown flag would also lose TLS 1.2; hence
  // the second try without it.
  if (WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) return;
  protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
  WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
}

}  // namespace

// Returns an empty handle when both attempts fail; the caller can then read the reason with
// GetLastError().
WinHttpHandle openWinHttpSession(DWORD flags) {
  HINTERNET h = WinHttpOpen(L"Corvane", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, flags);
  // Before Windows 8.1 (and under wine) only the configured default proxy is known.
  if (!h)
    h = WinHttpOpen(L"Corvane", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                    flags);
  if (h) requireModernTls(h);
  return WinHttpHandle(h);
}

// Several bits can be set at once, and their phrases are joined in the order below: a wrong name
// plus a bad date gives "certificate refused: host name mismatch, certificate has expired or is
// not yet valid". With no known bit set, the text is just "certificate refused".
std::string certificateFailure(DWORD flags) {
  std::string why;
  auto add = [&](DWORD flag, const char* words) {
    if (!(flags & flag)) return;
    if (!why.empty()) why += ", ";
    why += words;
  };
  add(WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, "host name mismatch");
  add(WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, "certificate has expired or is not yet valid");
  add(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "unknown certificate authority");
  add(WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "certificate revoked");
  add(WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, "revocation check failed");
  add(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "invalid certificate");
  add(WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE, "certificate not meant for a server");
  add(WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR, "secure channel error");
  return why.empty() ? "certificate refused" : "certificate refused: " + why;
}

// The step appears only in the connection errors and the default, so "read" with a reset gives
// "read: connection reset", while time-outs and TLS failures read the same at whatever step they
// occur.
std::string winHttpFailure(const char* step, DWORD code, DWORD secureFlags) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // what wine's WinHTTP reports
      return "timed out";
    case ERROR_WINHTTP_SECURE_FAILURE:
      // This code alone does not say what was wrong; the flags from the earlier notification do,
      // if one came.
      if (secureFlags) return "tls: " + certificateFailure(secureFlags);
      return "tls: certificate refused (WinHTTP error " + std::to_string(code) + ")";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      // Codes that name a single problem are mapped to the matching flag, so the wording is the
      // same whichever way WinHTTP reports it.
      return "tls: " + certificateFailure(WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID);
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      return "tls: " + certificateFailure(WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID);
    case ERROR_WINHTTP_SECURE_INVALID_CA:
      return "tls: " + certificateFailure(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA);
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
      return "tls: " + certificateFailure(WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED);
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
      return "tls: " + certificateFailure(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT);
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      return "tls: " + certificateFailure(WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED);
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      return "tls: " + certificateFailure(WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE);
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:  // also wine's word for every certificate it refuses
      return "tls: secure channel failed (WinHTTP error " + std::to_string(code) + ")";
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

// On false the request's time-outs are left as they were, and the caller should not start the
// call.
bool applyDeadline(HINTERNET request, std::optional<std::chrono::steady_clock::time_point> deadline) {
  int ms = 0;  // none
  if (deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    // The cast drops fractions, so 0.4 ms left counts as 0 and is refused here; passed on, that 0
    // would mean waiting without limit.
    if (left.count() <= 0) return false;
    // WinHTTP takes an int, so a remainder above 0x7fffffff ms, nearly 25 days, is cut to that
    // rather than wrapping to a negative number.
    ms = static_cast<int>(std::min<long long>(left.count(), 0x7fffffff));
  }
  // Name resolution, connecting, sending and receiving each get the full remainder, not a share of
  // it.
  WinHttpSetTimeouts(request, ms, ms, ms, ms);
  return true;
}

}  // namespace host::net::detail
