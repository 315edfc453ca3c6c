#include "shell/update.h"

#include <array>
#include <cstdint>
#include <limits>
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

namespace host {

namespace {

using VersionParts = std::array<std::uint64_t, 3>;

VersionParts versionParts(std::string_view text) {
  VersionParts parts{};
  size_t stored = 0;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  auto take = [&](char c) {
    if (c >= '0' && c <= '9') {
      const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
      // Saturates: a long run of digits stays the largest number instead of wrapping around.
      value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    } else if (c == '.') {
      if (stored < parts.size()) parts[stored++] = value;
      value = 0;
    }
  };
  for (char c : text) take(c);
  take('.');
  return parts;
}

struct Manifest {
  std::string version, url, sha256;
};

bool readManifest(const std::string& body, Manifest& m) {
  auto doc = jsonRead(body);
  if (!doc.ok() || !doc.value.is_object()) return false;
  jsonField(doc.value, "version", m.version);
  jsonField(doc.value, "url", m.url);
  jsonField(doc.value, "sha256", m.sha256);
  return true;
}

std::string manifestUrl() {
  const std::string& base = shellSettings().manifestBase;
  return (base.empty() ? defaultRelay() : base) + "/version.json";
}

bool isWebUrl(const std::string& url) {
  std::string lower = toLower(url);
  return startsWith(lower, "https://") || startsWith(lower, "http://");
}

}  // namespace

bool newer(std::string_view a, std::string_view b) {
  const VersionParts x = versionParts(a), y = versionParts(b);
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i] != y[i]) return x[i] > y[i];
  return false;
}

void checkUpdate() {
  net::HttpCall call;
  call.url = manifestUrl();
  call.timeout = std::chrono::seconds(60);
  call.maxBody = 1 << 20;
  auto got = net::httpDo(call);
  if (!got.ok() || got.value.status != 200) return;
  Manifest m;
  if (!readManifest(got.value.body, m) || m.version.empty() || !newer(m.version, kAppVersion)) return;
  logf("有新版 {}（目前 {}），下載中…", m.version, kAppVersion);

  const std::string exe = runningExe();
  const std::string fresh = exe + ".new", old = exe + ".old";
  if (!isWebUrl(m.url)) {
    logf("下載新版失敗： {}", "not an http or https address");
    return;
  }
  auto downloaded = net::downloadFile(m.url, fresh);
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
  if (platform::fileExists(old)) platform::removeFile(old);
  if (Error err = platform::renameFile(exe, old)) {
    logf("更新失敗： {}", err.text());
    return;
  }
  if (platform::renameFile(fresh, exe)) {
    platform::renameFile(old, exe);
    return;
  }
  logf("已更新，重新啟動");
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
