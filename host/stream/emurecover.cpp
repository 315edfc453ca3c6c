#include "stream/emurecover.h"

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/json.h"
#include "base/log.h"
#include "base/strings.h"
#include "base/task.h"
#include "core/adb.h"
#include "core/lines.h"
#include "core/options.h"
#include "platform/folders.h"
#include "platform/system.h"
#include "stream/session.h"
#include "stream/swenc_file.h"
#include "stream/timing.h"

namespace host {

namespace {

using clock = std::chrono::steady_clock;

// Guards the three variables below it; the other two mutexes each guard the container that follows
// them.
std::mutex swEncMu;
std::map<std::string, bool> swEncMap;
bool swEncLoaded = false;
std::map<std::string, std::vector<clock::time_point>> encErrTimes;

std::mutex resetMu;
std::map<std::string, std::vector<clock::time_point>> resetTimes;

std::mutex noSwEncMu;
std::set<std::string> noSwEncSet;

void loadLocked() {
  if (swEncLoaded) return;
  swEncLoaded = true;
  auto text = platform::readFile(swEncPath());
  if (!text.ok()) return;
  for (const auto& serial : parseSwEncFile(text.value)) swEncMap[serial] = true;
}

// The caller holds swEncMu and has loaded the file first, since this replaces it with the map's
// whole content.
void saveLocked() {
  Json doc = Json::object();
  for (const auto& [serial, on] : swEncMap) doc[serial] = on;
  platform::makeDirs(platform::appDataDir());
  platform::writeFile(swEncPath(), jsonWrite(doc));
}

// Keeps the times younger than window, appends now, and gives the new count.
size_t countRecent(std::vector<clock::time_point>& times, std::chrono::milliseconds window) {
  auto now = clock::now();
  std::erase_if(times, [&](clock::time_point t) { return now - t >= window; });
  times.push_back(now);
  return times.size();
}

// Closes the device's current session on a task of its own, so an output reader never waits on the session
// whose output it reads.
void closeCurrentSession(const devicePtr& dev) {
  if (!dev) return;
  sessionPtr current;
  {
    std::lock_guard lock(dev->mu);
    // Copies the pointer under the lock, so the session stays alive for the task and close() runs
    // without dev->mu held here.
    current = dev->sess;
  }
  if (current) startTask("session-close", [current] { current->close(); });
}

}  // namespace

std::string swEncPath() { return platform::joinPath(platform::appDataDir(), "swenc.json"); }

void swEncLoad() {
  std::lock_guard lock(swEncMu);
  loadLocked();
}

void swEncForget() {
  {
    // The three locks are taken one after another, never nested, so no lock order arises.
    std::lock_guard lock(swEncMu);
    swEncMap.clear();
    encErrTimes.clear();
    swEncLoaded = false;
  }
  {
    std::lock_guard lock(resetMu);
    resetTimes.clear();
  }
  std::lock_guard lock(noSwEncMu);
  noSwEncSet.clear();
}

bool swEncOn(const std::string& serial) {
  std::lock_guard lock(swEncMu);
  loadLocked();
  return swEncMap.count(serial) > 0;
}

void swEncSet(const std::string& serial, bool on) {
  std::lock_guard lock(swEncMu);
  loadLocked();
  if (on) {
    swEncMap[serial] = true;
  } else {
    swEncMap.erase(serial);
    // Old errors go too, so a device switched back needs a full new count to be switched again.
    encErrTimes.erase(serial);
  }
  saveLocked();
}

bool noSwEnc(const std::string& serial) {
  std::lock_guard lock(noSwEncMu);
  return noSwEncSet.count(serial) > 0;
}

bool noteEncErr(const std::string& serial) {
  std::lock_guard lock(swEncMu);
  loadLocked();
  if (swEncMap.count(serial)) return false;
  size_t count = countRecent(encErrTimes[serial], streamTimes().encErrWindow);
  // The second error inside the window switches: with a window of 120 s, errors at 0 s and 90 s
  // do, errors at 0 s and 130 s do not.
  if (count < 2) return false;
  swEncMap[serial] = true;
  saveLocked();
  logf("裝置 {} 2 分鐘內編碼錯誤 {} 次 → 改用軟體編碼器、降碼率（記住，下次也用）", serial, count);
  return true;
}

bool noteReset(const std::string& serial) {
  size_t count;
  {
    std::lock_guard lock(resetMu);
    auto& times = resetTimes[serial];
    count = countRecent(times, streamTimes().resetWindow);
    // Starts the count afresh at five, even when the device already uses the software encoder.
    if (count >= 5) times.clear();
  }
  // swEncOn and swEncSet lock swEncMu themselves, so they run after resetMu is released. False for
  // a device already switched keeps the caller from closing its session again.
  if (count < 5 || swEncOn(serial)) return false;
  swEncSet(serial, true);
  logf("裝置 {} 30 秒內畫面重設 {} 次 → 改用穩定模式（軟體編碼，記住）", serial, count);
  return true;
}

encoderChoice emuEncoderArgs(const deviceFields& device) {
  int bitRate = options().bitrate;
  if (noSwEnc(device.Serial) || !swEncOn(device.Serial)) return {{}, bitRate};
  AdbOutput level = adbRun({"-s", device.Serial, "shell", "getprop", "ro.build.version.sdk"});
  // A failed or unreadable answer leaves no level, which selects the older encoder name below.
  auto api = level.err ? std::nullopt : parseInt(trimSpace(level.out));
  std::string encoder = api && *api >= 29 ? "c2.android.avc.encoder" : "OMX.google.h264.encoder";
  // Widened before multiplying, as six times a large rate may exceed int: 8000000 gives 4800000.
  return {{"video_encoder=" + encoder}, int(static_cast<long long>(bitRate) * 6 / 10)};
}

void reactToServerLine(const devicePtr& dev, const deviceFields& device, std::string_view line) {
  // Each line is tested against every pattern, in this order.
  if (contains(line, "not found") && contains(toLower(line), "encoder")) {
    {
      std::lock_guard lock(noSwEncMu);
      // Recorded before the session closes, so the next emuEncoderArgs call already leaves the
      // software encoder out.
      noSwEncSet.insert(device.Serial);
    }
    logf("裝置 {} 沒有軟體編碼器（{}）→ 退回硬體編碼", device.Index, line);
    closeCurrentSession(dev);
  }
  if (contains(line, "Video capture reset")) {
    bool mumu = isMuMuIndex(device.Index);
    // The order matters: noteReset is not even called for phones and MuMu devices, so their resets
    // are never counted.
    if (!device.Phone && !mumu && noteReset(device.Serial)) closeCurrentSession(dev);
  }
  if (contains(line, "IllegalStateException") || contains(line, "Capture/encoding error")) {
    if (noteEncErr(device.Serial)) closeCurrentSession(dev);
  }
}

void logServerLines(const devicePtr& dev, const deviceFields& device, const std::string& prefix,
                    platform::PipeEnd& stream) {
  forEachLine(stream, [&](std::string_view line) {
    logf("{} {}", prefix, line);
    reactToServerLine(dev, device, line);
  });
}

}  // namespace host
