#pragma once

#include <string>

#include "base/context.h"
#include "relay/relay_settings.h"

namespace host {

// What the quick tunnel works with. The product takes it from the options and the build settings; tests
// give their own folder, download and stop.
struct quickTunnelSetup {
  std::string relay;    // -relay: without a relay nothing runs
  std::string tools;    // the tools folder, where the client program lies
  std::string listen;   // -listen: the tunnel forwards to http:// and this address
  toolRelease release;  // where a missing client comes from, and its digest
  ContextPtr stop = Context::background();  // ends the loop and the running client
};

quickTunnelSetup quickTunnelDefaults();

// Runs the quick tunnel client (cloudflared) for the life of the process, downloading it when missing, and
// keeps quickURL and the relay told of its public URL. Returns at once when -relay is empty.
void quickTunnelLoop();
// The same with the given setup; returns also when setup.stop ends.
void quickTunnelLoop(const quickTunnelSetup& setup);

}  // namespace host
