/*
 * Joins the caller's label, mbedTLS's text and the code, negated before printing so that -9984
 * reads -0x2700.
 */
#include "webrtc/dtls/mbed_error.h"

#include <mbedtls/error.h>

#include <cstdio>
#include <string>

namespace host::webrtc {

Error mbedError(std::string_view what, int code) {
  char text[160];
  mbedtls_strerror(code, text, sizeof text);
  char hex[16];
  std::snprintf(hex, sizeof hex, "-0x%04X", static_cast<unsigned>(-code));
  return Error(std::string(what) + ": " + text + " (" + hex + ")");
}

}  // namespace host::webrtc
