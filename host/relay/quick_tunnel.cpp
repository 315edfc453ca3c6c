#include "relay/quick_tunnel.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/log.h"
#include "base/strings.h"
#include "core/lines.h"
#include "core/options.h"
#include "crypto/sha256.h"
#include "net/download.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/system.h"
#include "relay/phones.h"
#include "relay/quick_url.h"
#include "relay/relay_state.h"
#include "relay/relay_times.h"

namespace host {

namespace {

std::atomic<bool> offInThisBuild{false};

// Fetches the client beside its place and moves it there only once its digest matches: the tools folder
// never holds a program that was not checked, not even when the host ends half-way.
Error fetchClient(const toolRelease& release, const std::string& path) {
  const std::string fresh = path + ".new";
  auto got = net::downloadFile(release.url, fresh);
  if (!got.ok()) return got.err;
  const std::string want = toLower(release.sha256);
  const std::string have = crypto::toHex(got.value.sha256);
  Error err;
  if (want.empty()) {
    err = Error("no SHA-256 digest is known for cloudflared " + release.version);
  } else if (have != want) {
    err = Error("SHA-256 mismatch: got " + have + ", want " + want);
  }
  if (!err) err = platform::markExecutable(fresh);
  if (!err) err = platform::renameFile(fresh, path);
  if (err) platform::removeFile(fresh);
  return err;
}

// A line of the client's error output: a URL not seen last time becomes quickURL and goes to the relay.
void noteLine(std::string_view line) {
  auto url = quickURLIn(line);
  if (!url) return;
  bool fresh = false;
  {
    std::lock_guard lock(phoneMu);
    fresh = quickURL != *url;
    quickURL = *url;
  }
  if (!fresh) return;
  logf("台灣機房通道： {}", *url);
  relaySendURL();
}

void withdrawURL() {
  {
    std::lock_guard lock(phoneMu);
    quickURL.clear();
  }
  relaySendURL();
}

// Runs the client again and again until setup.stop ends. Runs on the loop's own thread, which lives as long
// as the host: on Linux the client's parent-death signal is tied to it.
void runClient(const quickTunnelSetup& setup, const std::string& path) {
  platform::ProcessSpec cmd;
  cmd.program = path;
  cmd.args = {"tunnel", "--no-autoupdate", "--url", "http://" + setup.listen};
  cmd.output = platform::OutputMode::ErrorOnly;
  cmd.endWithHost = true;
  while (!setup.stop->done()) {
    auto started = platform::startProcess(cmd);
    if (!started.ok()) {
      logf("cloudflared 啟動失敗： {}", started.err.text());
      if (setup.stop->waitFor(relayTimes().startRetry)) return;
      continue;
    }
    std::shared_ptr<platform::Process> client(std::move(started.value));
    auto hook = setup.stop->onDone([client] { client->kill(); });
    forEachLine(*client->stderrPipe(), noteLine, LongLine::Skipped);
    client->wait();
    setup.stop->removeOnDone(hook);
    withdrawURL();
    logLine("通道結束，10 秒後重開");
    if (setup.stop->waitFor(relayTimes().tunnelRestart)) return;
  }
}

}  // namespace

quickTunnelSetup quickTunnelDefaults() {
  const Options& o = options();
  quickTunnelSetup setup;
  setup.relay = o.relay;
  setup.tools = o.tools;
  setup.listen = o.listen;
  setup.release = cloudflaredRelease();
  return setup;
}

void quickTunnelLoop() { quickTunnelLoop(quickTunnelDefaults()); }

bool quickTunnelOffInThisBuild() { return offInThisBuild; }

void quickTunnelLoop(const quickTunnelSetup& setup) {
  if (setup.relay.empty()) return;
  offInThisBuild = false;
  const std::string path = platform::joinPath(setup.tools, std::string("cloudflared") + platform::exeSuffix);
  for (int attempt = 0; !setup.stop->done(); ++attempt) {
    if (platform::fileExists(path)) {
      // A client left running by an earlier host would hold a second tunnel to this PC.
      platform::killExeAt("cloudflared", path);
      runClient(setup, path);
      return;
    }
    if (setup.release.sha256.empty()) {
      // Nothing downloaded could be checked, so nothing is downloaded: 55 MB every 10 minutes for a refusal.
      offInThisBuild = true;
      logLine(kQuickTunnelNoDigest);
      return;
    }
    if (attempt > 0 && setup.stop->waitFor(relayTimes().downloadRetry)) return;
    logLine("沒有 cloudflared，下載中（Cloudflare 官方，約 55MB）…");
    if (Error err = fetchClient(setup.release, path))
      logf("下載 cloudflared 失敗，畫面會走中繼（較慢），10 分鐘後再試： {}", err.text());
  }
}

}  // namespace host
