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
// The same with the given setup; returns also when setup.stop ends. Without the client and without a digest
// to check a download against (a build that sets none), it downloads nothing, says so once and returns.
void quickTunnelLoop(const quickTunnelSetup& setup);

// True once the loop gave up for want of a digest: this build runs no quick tunnel.
bool quickTunnelOffInThisBuild();

// The log line of that case.
inline constexpr const char* kQuickTunnelNoDigest = "快速通道程式沒有設定 SHA-256 檢查碼：這個版本不下載也不開快速通道，畫面會走中繼";

}  // namespace host
