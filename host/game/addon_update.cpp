/*
 * Brings the installed add-on up to the manifest's version and reports its state over HTTP.
 * fnpLoop starts the reload watcher and then checks at every period; handleFnpInstall runs the
 * same fnpCheck with force. A check fetches the manifest, decides root by root, downloads the
 * package at most once, and records its outcome in the fnpState that the handlers read. checkLock
 * is held for a whole check but fnpLock only around state access, so a status request does not
 * wait for a download.
 */
#include "game/addon_update.h"

#include <optional>
#include <thread>

#include "base/json.h"
#include "base/log.h"
#include "base/task.h"
#include "core/routes.h"
#include "game/addon_install.h"
#include "game/addon_version.h"
#include "game/game_times.h"
#include "game/wow_roots.h"
#include "platform/folders.h"
#include "platform/system.h"

namespace host {

std::mutex fnpLock;

namespace {

// Serialises whole checks; never held together with fnpLock.
std::mutex checkLock;

// Takes fnpLock itself, so it must not be called with that lock held: std::mutex is not recursive.
void setErr(const std::string& text) {
  std::lock_guard lock(fnpLock);
  fnpCurrent().err = text;
}

void replyMap(net::Response& w, const Json& sortedMap) { net::replyJson(w, jsonWrite(sortedMap) + "\n"); }

}  // namespace

void fnpReloadCheck() {
  // Looked up before locking, so the handlers do not wait for the search.
  bool running = !findWowRoots().empty();
  std::lock_guard lock(fnpLock);
  if (fnpCurrent().pending && !running) fnpCurrent().pending = false;
}

fnpState& fnpCurrent() {
  static fnpState state;
  return state;
}

fnpCheckResult fnpCheck(bool force) {
  // Taken before the fetch, so a check that waited sees the versions the previous one installed
  // and need not install them again.
  std::lock_guard serial(checkLock);
  fnpCheckResult result;
  auto manifest = fnpFetchManifest();
  if (!manifest.ok()) {
    setErr("拿不到版本資訊：" + manifest.err.text());
    // The check ends here, and latest keeps the last manifest that could be read.
    result.err = manifest.err;
    return result;
  }
  const fnpManifest& m = manifest.value;
  {
    std::lock_guard lock(fnpLock);
    fnpCurrent().latest = m;
  }
  // Filled when the first root needs it and then shared by the remaining roots.
  std::optional<std::string> package;
  for (const auto& root : fnpRoots()) {
    fnpInstallState installed = fnpInstalled(root);
    bool present = !installed.version.empty();
    if (!present && !force) continue;
    // A nested copy is installed again even at the same version. Otherwise 2.3b stays when the
    // manifest says 2.3, and gives way to 2.4.
    if (present && !installed.nested && !fnpNewer(m.Version, installed.version)) continue;
    // A version of another form, such as "?" or "2.3-dev", is left alone even when the check is
    // forced.
    if (present && !fnpReplaceable(installed.version)) continue;
    if (!package) {
      auto got = fnpDownload(m);
      if (!got.ok()) {
        setErr("下載失敗：" + got.err.text());
        result.err = got.err;
        // The other roots need the same package, so the check stops; a failed install below moves
        // on, since another root may still succeed.
        break;
      }
      package = std::move(got.value);
    }
    if (Error err = fnpInstall(root, *package)) {
      logf("遊戲介面更新失敗（{}）：{}", root, err.text());
      setErr("更新失敗：" + err.text());
      result.err = err;
      continue;
    }
    // The backup now holds the wrongly nested copy, so it is not kept.
    if (installed.nested) platform::removeTree(fnpBackupDir(root));
    logf("遊戲介面 {} → {}（{}）", present ? installed.version : "（未安裝）", m.Version, root);
    result.updated.push_back(root);
    if (wowRunningIn(root)) {
      std::lock_guard lock(fnpLock);
      fnpCurrent().pending = true;
      fnpCurrent().pendVer = m.Version;
      fnpCurrent().err.clear();
    }
  }
  return result;
}

void fnpWatch(std::stop_token stop) {
  while (!stop.stop_requested()) {
    std::this_thread::sleep_for(gameTimes().reloadWatch);
    // Asked again after the sleep, so a stop requested meanwhile brings no further check, though
    // the task ends only when the sleep does.
    if (!stop.stop_requested()) fnpReloadCheck();
  }
}

void fnpLoop() {
  // Without the watcher a pending reload is still dropped, but only by the fnpReloadCheck after
  // each periodic check.
  if (Error err = startTask("fnp-watch", [] { fnpWatch({}); })) logLine(err.text());
  std::this_thread::sleep_for(gameTimes().firstCheck);
  while (true) {
    fnpCheck(false);
    fnpReloadCheck();
    std::this_thread::sleep_for(gameTimes().checkEvery);
  }
}

void handleFnp(net::Response& w, net::Request&) {
  // Stays null in the reply, not an empty array, when there are no roots.
  Json roots = nullptr;
  std::string installed;
  for (const auto& root : fnpRoots()) {
    fnpInstallState state = fnpInstalled(root);
    bool running = wowRunningIn(root);
    Json info{{"root", platform::baseName(root)}, {"ver", state.version}};
    if (state.nested) info["nested"] = true;
    if (running) info["running"] = true;
    if (roots.is_null()) roots = Json::array();
    roots.push_back(std::move(info));
    // The running game's version tells what the player sees; otherwise the first root's.
    if (!state.version.empty() && (installed.empty() || running)) installed = state.version;
  }
  bool beta = fnpBeta();
  // The folder and process lookups are done by now, so the lock covers only the state and the
  // reply.
  std::lock_guard lock(fnpLock);
  const fnpState& s = fnpCurrent();
  replyMap(w, Json{{"beta", beta},
                   {"err", s.err},
                   {"installed", installed},
                   {"latest", s.latest.Version},
                   {"notes", s.latest.Notes},
                   {"ok", true},
                   {"pendVer", s.pendVer},
                   {"pending", s.pending},
                   {"roots", roots}});
}

void handleFnpInstall(net::Response& w, net::Request& r) {
  if (r.method() != "POST") return net::replyJson(w, R"({"ok":false,"msg":"要用 POST"})");
  // With no roots a forced check could end without an error and look like a success, so this case
  // is answered first.
  if (fnpRoots().empty())
    return net::replyJson(w, R"({"ok":false,"msg":"找不到魔獸資料夾：請先在這台電腦打開一次遊戲，再按一次"})");
  // Runs before fnpLock is taken, because fnpCheck locks it itself. The request waits for the
  // whole check, download included.
  fnpCheckResult result = fnpCheck(true);
  Json reply{{"changed", result.updated.size()}};
  std::lock_guard lock(fnpLock);
  reply["latest"] = fnpCurrent().latest.Version;
  if (result.err) reply["msg"] = result.err.text();
  // One failed root makes this false, even when changed counts others that were updated.
  reply["ok"] = !result.err;
  reply["pending"] = fnpCurrent().pending;
  replyMap(w, reply);
}

void handleFnpAck(net::Response& w, net::Request&) {
  {
    std::lock_guard lock(fnpLock);
    fnpCurrent().pending = false;
  }
  replyMap(w, Json{{"ok", true}});
}

void registerFnpRoutes() {
  addRoute("/api/fnp", handleFnp);
  addRoute("/api/fnp/install", handleFnpInstall);
  addRoute("/api/fnp/ack", handleFnpAck);
}

}  // namespace host
