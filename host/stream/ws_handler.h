#pragma once

#include "net/http.h"

namespace host {

// "/ws": one viewer watching and operating one device (and, through "ids", copying its input to others).
void handleWS(net::Response& w, net::Request& r);

}  // namespace host
