#pragma once

#include "net/http.h"

namespace host::desktop {

// "/wsdesk": one phone watching and operating the PC desktop or one window ("win"), its token in "k".
void handleDesk(net::Response& w, net::Request& r);

}  // namespace host::desktop
