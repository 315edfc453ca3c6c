/*
 * Polls a version manifest and swaps the running executable for a newer one. The download lands
 * beside the executable as .new and must match the manifest's digest before anything is renamed.
 * The current file then moves to .old, the new one takes its name, and the process starts it and
 * exits. A failed step returns, and the loop tries again after the next period.
 */
#include "shell/update.h"

#include <thread>

#include "base/json.h"
#include "base/log.h"
#include "base/strings.h"
#include "net/download.h"
#include "net/http_client.h"
#include "platform/system.h"
#include "relay/relay_settings.h"
#include "shell/app_info.h"
#include "shell/shell_settings.h"
#include "shell/update_manifest.h"

namespace host {

namespace {

std::string manifestUrl() {
  const std::string& base = shellSettings().manifestBase;
  return (base.empty() ? defaultRelay() : base) + "/version.json";
}

bool isWebUrl(const std::string& url) {
  std::string lower = toLower(url);
  return startsWith(lower, "https://") || startsWith(lower, "http://");
}

}  // namespace

void checkUpdate() {
  net::HttpCall call;
  call.url = manifestUrl();
  call.timeout = std::chrono::seconds(60);
  call.maxBody = 1 << 20;
  auto got = net::httpDo(call);
  if (!got.ok() || got.value.status != 200) return;
  auto parsed = parseManifest(got.value.body);
  // An empty version or one that is not newer ends the check silently.
  if (!parsed || parsed->version.empty() || !newer(parsed->version, kAppVersion)) return;
  const updateManifest& m = *parsed;
  logf("有新版 {}（目前 {}），下載中…", m.version, kAppVersion);

  const std::string exe = runningExe();
  const std::string fresh = exe + ".new", old = exe + ".old";
  if (!isWebUrl(m.url)) {
    logf("下載新版失敗： {}", "not an http or https address");
    return;
  }
  auto downloaded = net::downloadFile(m.url, fresh, {.stallLimit = shellSettings().downloadStall});
  if (!downloaded.ok()) {
    logf("下載新版失敗： {}", downloaded.err.text());
    return;
  }
  // Compared exactly: the manifest publishes lower-case digits, anything else is refused.
  if (m.sha256.empty() || m.sha256 != crypto::toHex(downloaded.value.sha256)) {
    logf("新版檔案驗證失敗，不更新");
    platform::removeFile(fresh);
    return;
  }
  platform::markExecutable(fresh);
  // Frees the backup name that an earlier update may have left behind.
  if (platform::fileExists(old)) platform::removeFile(old);
  // Windows lets a running executable be renamed but not overwritten, so it is moved aside first.
  if (Error err = platform::renameFile(exe, old)) {
    logf("更新失敗： {}", err.text());
    return;
  }
  if (platform::renameFile(fresh, exe)) {
    // Puts the old executable back, so the install path does not stay empty.
    platform::renameFile(old, exe);
    return;
  }
  logf("已更新，重新啟動");
  // Started from the same path, which now holds the new version.
  shellSettings().startExe(exe, {});
  shellSettings().exitProcess(0);
}

void updateLoop() {
  std::this_thread::sleep_for(shellSettings().firstCheck);
  for (;;) {
    checkUpdate();
    std::this_thread::sleep_for(shellSettings().checkPeriod);
  }
}

}  // namespace host
