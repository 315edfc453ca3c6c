#pragma once

#include <string>

#include "base/context.h"
#include "desktop/desk_session.h"
#include "net/websocket.h"

namespace host::desktop {

// What a desktop viewer's writer works on; the connection outlives it (its handler waits for it to end).
struct deskWriterJob {
  net::WebSocket& ws;
  ContextPtr ctx;
  deskSessionPtr s;
  viewerPtr v;
  std::string token;  // the phone's, for the view-only test
};

// Sends the viewer's video, and once a second its lock state, clipboard changes and warnings, until the
// connection or the capture ends or the screen was unlocked after being shown locked. Cancels the context
// when it finishes, which ends the connection.
void runDeskWriter(const deskWriterJob& job);

}  // namespace host::desktop
