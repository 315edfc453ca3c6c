#pragma once

#include <string>

#include "net/http.h"

namespace relay {

// The credential of "Authorization: Bearer X"; with allowQuery, else the query's "k" (a browser's WebSocket
// cannot set headers).
std::string bearer(const host::net::Request& r, bool allowQuery);

}  // namespace relay
