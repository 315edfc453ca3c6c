#pragma once

#include <string>

#include "net/http.h"

namespace host::test {

// The whole body of a request (up to where reading fails).
inline std::string readWholeBody(net::Request& r) {
  std::string body, buf(65536, '\0');
  for (;;) {
    auto got = r.readBody(buf.data(), buf.size());
    if (!got.ok() || got.value == 0) return body;
    body.append(buf.data(), got.value);
  }
}

}  // namespace host::test
