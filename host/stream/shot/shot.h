#pragma once

#include "net/http.h"

namespace host {

// "/shot?i=N&w=W": a thumbnail of device N's screen, W pixels wide. Answers are cached for 1.5 s per
// ("i", "w") as sent, and only one capture runs at a time across all devices and requests.
void handleShot(net::Response& w, net::Request& r);

// The answer without the cache and without waiting for other captures.
void handleShotRaw(net::Response& w, net::Request& r);

}  // namespace host
