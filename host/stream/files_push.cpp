/*
 * Receives a file for a device in stages: request checks, a temporary file, adb push into the
 * Download folder, a media scan and a JSON reply. Each stage up to the push replies and stops on
 * failure, so no file is pushed unless the body was stored without an error.
 */
#include <fmt/format.h>

#include "base/json.h"
#include "core/adb.h"
#include "core/registry.h"
#include "stream/body_copy.h"
#include "stream/files.h"
#include "stream/safe_name.h"
#include "stream/shell_quote.h"
#include "stream/temp_file.h"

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
  auto temp = TempFile::create("hbp-");
  if (!temp.ok()) {
    net::replyJson(w, R"({"ok":false,"msg":"暫存失敗"})");
    return;
  }
  std::uint64_t received = 0;
  {
    auto file = platform::openForWrite(temp.value->path());
    if (!file.ok()) {
      net::replyJson(w, R"({"ok":false,"msg":"暫存失敗"})");
      return;
    }
    auto copied = copyBodyToFile(r, *file.value, kPushLimit);
    // Buffered data may fail to be written only at close, so this result counts as much as the
    // copy's. Closing also has to come before adb opens the same path.
    Error closed = file.value->close();
    if (!copied.ok() || closed) {
      net::replyJson(w, R"({"ok":false,"msg":"接收失敗"})");
      return;
    }
    received = copied.value;
  }
  const std::string& serial = dev->fields.Serial;
  std::string target = "/sdcard/Download/" + name;
  adbRun({"connect", serial});
  AdbOutput pushed = adbRun({"-s", serial, "push", temp.value->path(), target});
  if (pushed.err) {
    net::replyJson(w, R"({"ok":false,"msg":")" + jsonEsc(pushed.out) + R"("})");
    return;
  }
  // Lets the device's gallery and file apps see the new file at once.
  adbRun({"-s", serial, "shell",
          "am broadcast -a android.intent.action.MEDIA_SCANNER_SCAN_FILE -d " + shellQuote("file://" + target)});
  // Doubled braces are literal ones in fmt, so only the path and the size are filled in.
  net::replyJson(w, fmt::format(R"({{"ok":true,"path":"{}","size":{}}})", jsonEsc(target), received));
}

}  // namespace host
