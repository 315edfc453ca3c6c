/*
 * Checks the text winHttpFailure builds when a server's certificate is refused, from single
 * problems through a combination of two to a failure with no detail.
 */
#include <gtest/gtest.h>

#include "net/win32/winhttp_handle.h"

namespace host::net::detail {
namespace {

// The words for each certificate problem, whether WinHTTP names it by its error code (synchronous calls) or
// by the flags of its secure-failure notification (asynchronous ones, and the generic secure failure).
TEST(WinHttpErrors, CertificateProblemsAreNamed) {
  struct Case {
    DWORD code;
    DWORD flag;
    const char* words;
  } cases[] = {
      {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, "host name mismatch"},
      {ERROR_WINHTTP_SECURE_CERT_DATE_INVALID, WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID,
       "certificate has expired or is not yet valid"},
      {ERROR_WINHTTP_SECURE_INVALID_CA, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "unknown certificate authority"},
      {ERROR_WINHTTP_SECURE_CERT_REVOKED, WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "certificate revoked"},
      {ERROR_WINHTTP_SECURE_CERT_REV_FAILED, WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, "revocation check failed"},
      {ERROR_WINHTTP_SECURE_INVALID_CERT, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "invalid certificate"},
      {ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE, WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE,
       "certificate not meant for a server"},
  };
  // Each row is tried twice, once with its own error code and no flags, once with the generic code
  // plus the flag, and both must give identical text. The operation name "connect" does not appear
  // in it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const std::string want = std::string("tls: certificate refused: ") + c.words;
    EXPECT_EQ(winHttpFailure("connect", c.code), want);
    EXPECT_EQ(winHttpFailure("connect", ERROR_WINHTTP_SECURE_FAILURE, c.flag), want);
  }
  // Several flags are joined with commas into one message, in an order winHttpFailure sets: the
  // host name comes first here although the authority flag is written first.
  EXPECT_EQ(winHttpFailure("connect", ERROR_WINHTTP_SECURE_FAILURE,
                           WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA | WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID),
            "tls: certificate refused: host name mismatch, unknown certificate authority");
  // Without flags the generic code does not tell which problem occurred, so the text falls back to
  // the error number.
  EXPECT_EQ(winHttpFailure("connect", ERROR_WINHTTP_SECURE_FAILURE),
            "tls: certificate refused (WinHTTP error " + std::to_string(ERROR_WINHTTP_SECURE_FAILURE) + ")");
}

}  // namespace
}  // namespace host::net::detail
