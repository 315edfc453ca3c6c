/*
 * Keeps one emulator audible by muting the other emulators' mixer sessions again and again on a
 * background thread. soloStart replaces the shared stop signal and starts a run, which alternates
 * mutePass and saveMuted until its signal is set, then unmutes what it had muted and deletes the
 * file. If a run never got that far, soloRestoreFile undoes its mutes from the file at the next
 * start.
 */
#include "audio/solo.h"

#include <memory>
#include <mutex>
#include <thread>

#include "audio/apartment.h"
#include "audio/audio_times.h"
#include "audio/emulator_names.h"
#include "audio/kept_pids.h"
#include "audio/mixer.h"
#include "audio/solo_file.h"
#include "base/log.h"
#include "base/signal.h"
#include "base/task.h"
#include "platform/system.h"

namespace host {

namespace {

// Guards soloStop, which soloStart and soloEnd replace; a run uses only its own copy of the
// pointer.
std::mutex soloLock;
std::shared_ptr<Signal> soloStop;  // the current run's stop signal, or none

// Unmutes the sessions of the given processes that pass the filter.
template <class Filter>
void unmute(const pidSet& pids, Filter pass) {
  forEachSession([&](std::uint32_t pid, const std::string& name, sessionVolume& volume) {
    if (pids.count(pid) && pass(name)) (void)volume.setMute(false);
  });
}

void soloRun(int index, const std::shared_ptr<Signal>& stop) {
  // Declared first so that the thread's audio set-up outlasts the mixer calls below, the final
  // unmute included.
  audioApartment apartment;
  pidSet muted;
  const pidSet kept = ldPids(index);
  logf("只聽模擬器 {}（保留 pid {}）", index, pidSetText(kept));
  // At least one pass is made, even when the signal is already set.
  do {
    mutePass(kept, muted);
    // Written after each pass, so the file follows the set as emulators come and go.
    saveMuted(muted);
  } while (!stop->waitFor(audioTimes().soloPass));
  unmute(muted, [](const std::string&) { return true; });
  (void)platform::removeFile(soloFile());
  logf("停止只聽模擬器 {}，已還原 {} 台", index, muted.size());
}

}  // namespace

void mutePass(const pidSet& kept, pidSet& muted) {
  forEachSession([&](std::uint32_t pid, const std::string& name, sessionVolume& volume) {
    if (!isLDProcess(name)) return;
    if (!kept.count(pid)) {
      auto already = volume.muted();
      // Muted by the user (or by this run's earlier pass): not this pass's to take.
      if (!already.ok() || already.value) return;
      // An Error is true on failure, so the id is recorded only when the mute worked; otherwise a
      // later pass tries again.
      if (!volume.setMute(true)) muted.insert(pid);
    } else if (muted.count(pid)) {
      if (!volume.setMute(false)) muted.erase(pid);
    }
  });
}

void soloStart(int index) {
  auto stop = std::make_shared<Signal>();
  {
    std::lock_guard lock(soloLock);
    // Only signals the earlier run; it does not wait for that run to finish its unmuting.
    if (soloStop) soloStop->set();
    soloStop = stop;
  }
  if (Error err = startTask("solo-audio", [index, stop] { soloRun(index, stop); }))
    logf("只聽模擬器 {} 失敗： {}", index, err.text());
}

void soloEnd() {
  std::lock_guard lock(soloLock);
  if (soloStop) {
    soloStop->set();
    soloStop.reset();
  }
}

void soloRestoreFile() {
  auto text = platform::readFile(soloFile());
  if (!text.ok()) return;
  const pidSet pids = decodeSoloFile(text.value);
  if (pids.empty()) {
    (void)platform::removeFile(soloFile());
    return;
  }
  audioApartment apartment;
  unmute(pids, [](const std::string& name) { return isLDProcess(name); });
  (void)platform::removeFile(soloFile());
  logf("已還原 {} 個被靜音的模擬器聲音", pids.size());
}

void startSoloRestore() {
  startTask("solo-restore", [] {
    std::this_thread::sleep_for(audioTimes().restoreDelay);
    soloRestoreFile();
  });
}

}  // namespace host
