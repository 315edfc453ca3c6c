#include "stream/shot/shot.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/strings.h"
#include "core/adb.h"
#include "core/deadlines.h"
#include "core/registry.h"
#include "media/image_shrink.h"
#include "platform/process.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFresh = std::chrono::milliseconds(1500);
constexpr int kMaxScaledWidth = 1279;
constexpr size_t kMinPng = 100;

// One cached answer.
struct shotCache {
  Clock::time_point t;
  std::string ct;
  std::string body;
};

std::mutex shotCacheMu;
std::map<std::string, shotCache> shotCaches;  // key "i|w"; entries are replaced, never removed

// Held for the whole of a capture: at most one runs at a time.
std::mutex shotSem;

// An in-memory response that keeps an answer so it can be cached before it is sent.
class shotRec final : public net::Response {
 public:
  void setHeader(std::string_view name, std::string_view value) override {
    for (auto& [k, v] : h)
      if (equalFold(k, name)) {
        v = value;
        return;
      }
    h.emplace_back(name, value);
  }
  void writeHeader(int status) override {
    if (!statusSet_) code = status;
    statusSet_ = true;
  }
  Error write(std::string_view data) override {
    writeHeader(200);
    buf.append(data);
    return {};
  }
  Error flush() override { return {}; }
  bool headerWritten() const override { return statusSet_; }

  std::string header(std::string_view name) const {
    for (const auto& [k, v] : h)
      if (equalFold(k, name)) return v;
    return {};
  }

  std::vector<std::pair<std::string, std::string>> h;
  int code = 200;
  std::string buf;

 private:
  bool statusSet_ = false;
};

// What one screencap gave: its standard output alone (error text would spoil the picture), or nothing.
struct capture {
  std::optional<std::string> picture;
  bool hung = false;  // killed at its deadline: asking the device again would only wait as long once more
};

capture screencap(const std::string& serial, bool png) {
  std::vector<std::string> args = {"-s", serial, "exec-out", "screencap"};
  if (png) args.push_back("-p");
  platform::ProcessSpec cmd = adb(args);
  cmd.output = platform::OutputMode::Separate;
  auto run = platform::runProcess(cmd, deadlines().shot);
  if (!run.ok()) return {};
  if (run.value.timedOut) return {std::nullopt, true};
  if (run.value.exitStatus != 0) return {};
  return {std::move(run.value.out), false};
}

// A device that did not answer in time: no picture, and the next device's shot goes on.
void noShot(net::Response& w, int index) {
  logf("裝置 {} 截圖沒有回應，已中止", index);
  w.writeHeader(204);
}

void answer(net::Response& w, std::string_view contentType, std::string_view body) {
  w.setHeader("Content-Type", contentType);
  w.setHeader("Cache-Control", "no-store");
  w.writeHeader(200);
  w.write(body);
}

}  // namespace

void handleShotRaw(net::Response& w, net::Request& r) {
  auto dev = getDev(deviceIndexParam(r.query("i")));
  if (!dev) {
    net::replyText(w, 404, "404 page not found");
    return;
  }
  const std::string& serial = dev->fields.Serial;
  const int index = dev->fields.Index;
  int width = static_cast<int>(parseInt(r.query("w")).value_or(0));
  bool scale = width >= 1 && width <= kMaxScaledWidth;
  if (scale) {
    // The raw pixels serve as the picture in place: no PNG encoding on the device, no decoding here.
    capture raw = screencap(serial, false);
    if (raw.hung) return noShot(w, index);
    if (raw.picture) {
      if (auto picture = rawScreencap(*raw.picture)) {
        auto jpeg = shrinkImg(*picture, width);
        if (jpeg.ok()) {
          answer(w, "image/jpeg", jpeg.value);
          return;
        }
      }
    }
  }
  capture pngShot = screencap(serial, true);
  if (pngShot.hung) return noShot(w, index);
  auto& png = pngShot.picture;
  if (!png || png->size() < kMinPng) {
    w.writeHeader(204);
    return;
  }
  if (scale) {
    auto jpeg = shrinkJPEG(*png, width);
    if (jpeg.ok()) {
      answer(w, "image/jpeg", jpeg.value);
      return;
    }
  }
  answer(w, "image/png", *png);
}

void handleShot(net::Response& w, net::Request& r) {
  std::string key = r.query("i") + "|" + r.query("w");
  {
    std::lock_guard lock(shotCacheMu);
    auto it = shotCaches.find(key);
    if (it != shotCaches.end() && Clock::now() - it->second.t < kFresh) {
      answer(w, it->second.ct, it->second.body);
      return;
    }
  }
  shotRec rec;
  {
    std::lock_guard token(shotSem);
    handleShotRaw(rec, r);
  }
  for (const auto& [name, value] : rec.h) w.setHeader(name, value);
  if (rec.code == 200) {
    std::lock_guard lock(shotCacheMu);
    shotCaches[key] = shotCache{Clock::now(), rec.header("Content-Type"), rec.buf};
  } else {
    w.writeHeader(rec.code);
  }
  w.write(rec.buf);
}

}  // namespace host
