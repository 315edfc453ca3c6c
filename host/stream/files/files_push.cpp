#include <fmt/format.h>

#include "base/json.h"
#include "base/strings.h"
#include "core/adb.h"
#include "core/registry.h"
#include "core/shell_quote.h"
#include "net/body_copy.h"
#include "net/safe_name.h"
#include "net/temp_file.h"
#include "stream/files/files.h"

namespace host {

namespace {
constexpr std::uint64_t kPushLimit = 2147483648ULL;  // 2 GiB
}

void handlePush(net::Response& w, net::Request& r) {
  auto dev = getDev(deviceIndexParam(r.query("i")));
  std::string name = safeName(r.query("name"));
  if (!dev || name.empty() || r.method() != "POST") {
    net::replyJson(w, R"({"ok":false,"msg":"參數不對"})");
    return;
  }
  receiveFailure failure;
  receivedBody body = receiveBodyToTemp(r, "hbp-", "", kPushLimit, failure);
  if (failure == receiveFailure::tempFile) {
    net::replyJson(w, R"({"ok":false,"msg":"暫存失敗"})");
    return;
  }
  if (failure == receiveFailure::copy) {
    net::replyJson(w, R"({"ok":false,"msg":"接收失敗"})");
    return;
  }
  const std::uint64_t received = body.size;
  const std::string& serial = dev->fields.Serial;
  std::string target = "/sdcard/Download/" + name;
  adbRun({"connect", serial});
  AdbOutput pushed = adbRun({"-s", serial, "push", body.file->path(), target});
  if (pushed.err) {
    net::replyJson(w, R"({"ok":false,"msg":")" + jsonEsc(trimSpace(pushed.out)) + R"("})");
    return;
  }
  // Lets the device's gallery and file apps see the new file at once.
  adbRun({"-s", serial, "shell",
          "am broadcast -a android.intent.action.MEDIA_SCANNER_SCAN_FILE -d " + shellQuote("file://" + target)});
  net::replyJson(w, fmt::format(R"({{"ok":true,"path":"{}","size":{}}})", jsonEsc(target), received));
}

}  // namespace host
