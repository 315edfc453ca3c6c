#pragma once

// Stand-in until the ICE agent lands: only the credentials the answer needs (same name and members).
#include <string>

namespace host::webrtc {

struct iceCredentials {
  std::string ufrag, pwd;
};

}  // namespace host::webrtc
