/*
 * Answers toolbar actions sent over HTTP for one device. handleEmuAct reads the POST body into an
 * actionRequest, looks the device up and runs the branch that act names: the encoder branches work
 * through swEncOn and swEncSet, clean goes over ADB, and shake and locate go to ldconsole. Every
 * path sends one JSON reply, with ok false and a message to show when it failed.
 */
#include "emulators/emuact.h"

#include <fmt/format.h>

#include "base/json.h"
#include "base/log.h"
#include "base/strings.h"
#include "base/task.h"
#include "core/adb.h"
#include "core/registry.h"
#include "core/routes.h"
#include "emulators/clean_recents.h"
#include "emulators/ld.h"
#include "net/json_request.h"
#include "stream/emurecover.h"
#include "stream/session.h"

namespace host {

namespace {

constexpr size_t kMaxActionBody = 4096;

struct actionRequest {
  long long i = 0;
  std::string act;
  double lng = 0;
  double lat = 0;
};

// The action from a body of at most 4096 bytes; members of the wrong type fail it.
std::optional<actionRequest> readAction(net::Request& r) {
  // The types are checked here, so the jsonField calls below can ignore their results: a member
  // that is not filled keeps its default, and an empty act ends in the unsupported branch.
  auto doc = net::readJsonObject(r, kMaxActionBody,
                                 {{"i", net::jsonType::integer},
                                  {"act", net::jsonType::text},
                                  {"lng", net::jsonType::number},
                                  {"lat", net::jsonType::number}});
  if (!doc) return std::nullopt;
  const Json& v = *doc;
  actionRequest a;
  jsonField(v, "i", a.i);
  jsonField(v, "act", a.act);
  jsonField(v, "lng", a.lng);
  jsonField(v, "lat", a.lat);
  return a;
}

void replyFail(net::Response& w, std::string_view msg) {
  net::replyJson(w, R"({"ok":false,"msg":")" + jsonEsc(msg) + R"("})");
}

void switchSoftwareEncoder(net::Response& w, const deviceSnapshot& dev, bool on, const std::string& act) {
  // Stored before the session is closed, so a viewer that reconnects at once already finds the new
  // setting.
  swEncSet(dev.fields.Serial, on);
  std::shared_ptr<session> running;
  {
    // Only the pointer is copied under the lock; the copy keeps the session alive until the task
    // has closed it.
    std::lock_guard lock(dev.dev->mu);
    running = dev.dev->sess;
  }
  // The next viewer starts a server with the new encoder; the reply does not wait for the old one to end.
  if (running) startTask("session-close", [running] { running->close(); });
  logf("模擬器 {} 穩定模式（軟體編碼）：{}", dev.fields.Index, on);
  logf("模擬器 {} 工具列：{}", dev.fields.Index, act);
  net::replyJson(w, R"({"ok":true})");
}

}  // namespace

std::optional<std::string> locateText(double lng, double lat) {
  bool inRange = lat >= -90 && lat <= 90 && lng >= -180 && lng <= 180;
  // The range is written as a condition that must hold, so NaN fails it too. A latitude of 0
  // passes as long as the longitude is not 0 as well.
  if (!inRange || (lat == 0 && lng == 0)) return std::nullopt;
  return fmt::format("{:.6f},{:.6f}", lng, lat);
}

void handleEmuAct(net::Response& w, net::Request& r) {
  std::optional<actionRequest> a;
  if (r.method() == "POST") a = readAction(r);
  if (!a) {
    replyFail(w, "參數不對");
    return;
  }
  // The range is checked before the cast: 4294967298 would otherwise shrink to 2 and act on
  // another device.
  auto dev = a->i >= INT32_MIN && a->i <= INT32_MAX ? getDev(static_cast<int>(a->i)) : std::nullopt;
  if (!dev) {
    replyFail(w, "找不到這台模擬器（可能沒開機）");
    return;
  }
  const int index = dev->fields.Index;
  const std::string& serial = dev->fields.Serial;
  const std::string& act = a->act;

  if (act == "swget") {
    net::replyJson(w, swEncOn(serial) ? R"({"ok":true,"on":true})" : R"({"ok":true,"on":false})");
  } else if (act == "swon" || act == "swoff") {
    switchSoftwareEncoder(w, *dev, act == "swon", act);
  } else if (act == "clean") {
    // The commands after this one need the serial to be connected. The closing am kill-all ends
    // cached background processes and adds nothing to n.
    adbRun({"connect", serial});
    int n = cleanRecents(serial);
    adbRun({"-s", serial, "shell", "am kill-all"});
    logf("模擬器 {} 工具列：clean（關了 {} 個 App）", index, n);
    net::replyJson(w, fmt::format(R"({{"ok":true,"n":{}}})", n));
  } else if (act == "shake") {
    // MuMu is refused before ldconsoleIdx, because ldTargetFor hands an index that no installation
    // owns to the first LDPlayer.
    if (isMuMuIndex(index)) {
      replyFail(w, "MuMu 模擬器不支援搖一搖");
      return;
    }
    ConsoleOutput out = ldconsoleIdx(index, "action", {"--key", "call.shake", "--value", "null"});
    if (out.err) {
      replyFail(w, "搖一搖失敗：" + std::string(trimSpace(out.out)));
      return;
    }
    logf("模擬器 {} 工具列：{}", index, act);
    net::replyJson(w, R"({"ok":true})");
  } else if (act == "locate") {
    if (isMuMuIndex(index)) {
      replyFail(w, "MuMu 模擬器不支援定位");
      return;
    }
    auto position = locateText(a->lng, a->lat);
    if (!position) {
      replyFail(w, "經緯度不對");
      return;
    }
    ConsoleOutput out = ldconsoleIdx(index, "locate", {"--LLI", *position});
    if (out.err) {
      replyFail(w, "定位失敗：" + std::string(trimSpace(out.out)));
      return;
    }
    logf("模擬器 {} 工具列：{}", index, act);
    net::replyJson(w, R"({"ok":true})");
  } else {
    replyFail(w, "不支援的動作");
  }
}

void registerEmuActRoutes() {
  addRoute("/api/emuact", handleEmuAct);
  addRoute("/api/apk", handleApk);
}

}  // namespace host
