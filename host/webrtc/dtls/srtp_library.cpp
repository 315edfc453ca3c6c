/*
 * Runs srtp_init inside a function-local static's initialiser, so concurrent first callers wait
 * and a failure is kept, not retried.
 */
#include "webrtc/dtls/srtp_library.h"

#include <srtp2/srtp.h>

#include <string>

namespace host::webrtc {

Error srtpLibrary() {
  static const Error outcome = [] {
    srtp_err_status_t status = srtp_init();
    return status == srtp_err_status_ok ? Error() : Error("srtp_init: status " + std::to_string(status));
  }();
  return outcome;
}

}  // namespace host::webrtc
