/*
 * Installs an uploaded .apk on an emulator and answers in JSON. The request is checked first, then
 * the body goes to a temporary file, and adb connects to the device and installs from that path.
 */
#include <fmt/format.h>

#include "base/json.h"
#include "base/log.h"
#include "base/strings.h"
#include "core/adb.h"
#include "core/registry.h"
#include "emulators/emuact.h"
#include "net/body_copy.h"
#include "net/safe_name.h"
#include "net/temp_file.h"

namespace host {

namespace {
constexpr std::uint64_t kApkLimit = 314572800ULL;  // 300 MiB
}

void handleApk(net::Response& w, net::Request& r) {
  auto dev = getDev(deviceIndexParam(r.query("i")));
  std::string name = safeName(r.query("name"));
  std::string lower = toLower(name);
  bool apk = lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".apk") == 0;
  // Decided before a byte of the body is read.
  if (!dev || r.method() != "POST" || !apk) {
    net::replyJson(w, R"({"ok":false,"msg":"只能安裝 .apk 檔，而且模擬器要開著"})");
    return;
  }
  receiveFailure failure;
  // adb reads the file by its path, so body has to stay alive until the install has returned.
  receivedBody body = receiveBodyToTemp(r, "hbapk-", ".apk", kApkLimit, failure);
  if (failure == receiveFailure::tempFile) {
    net::replyJson(w, R"({"ok":false,"msg":"暫存失敗"})");
    return;
  }
  if (failure == receiveFailure::copy) {
    net::replyJson(w, R"({"ok":false,"msg":"接收失敗（檔案太大？上限 300MB）"})");
    return;
  }
  const std::uint64_t received = body.size;
  const std::string& serial = dev->fields.Serial;
  // The result is not checked: if the connection failed, the install below fails and its output is
  // reported.
  adbRun({"connect", serial});
  AdbOutput installed = adbRun({"-s", serial, "install", "-r", body.file->path()});
  // A run without an error is not enough; adb must also have printed Success.
  if (installed.err || !contains(installed.out, "Success")) {
    net::replyJson(w, R"({"ok":false,"msg":"安裝失敗：)" + jsonEsc(trimSpace(installed.out)) + R"("})");
    return;
  }
  logf("模擬器 {} 安裝 APK {}（{} bytes）", dev->fields.Index, name, received);
  net::replyJson(w, fmt::format(R"({{"ok":true,"size":{}}})", received));
}

}  // namespace host
