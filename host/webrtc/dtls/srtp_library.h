#pragma once

#include "base/error.h"

namespace host::webrtc {

// libsrtp2's srtp_init, run once per process whichever thread comes first; its outcome every time after.
Error srtpLibrary();

}  // namespace host::webrtc
