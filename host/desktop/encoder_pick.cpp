/*
 * Chooses the H.264 encoder by trying hardware candidates in order with the ffmpeg tool, and falls
 * back to libx264. pickEncoder looks at the software switch first; otherwise it runs the probe
 * once under a mutex and returns the stored name from then on. The switch is an atomic flag that
 * forceSoftwareEncoder sets, with an optional marker file that carries it over to later processes
 * for a day. Once set, the flag stays on until resetEncoderState, even if the marker lapses
 * meanwhile.
 */
#include "desktop/encoder_pick.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

#include "base/log.h"
#include "desktop/capture_cmd.h"
#include "desktop/desk_times.h"
#include "media/ffmpeg_tool.h"
#include "platform/file_system.h"
#include "platform/folders.h"
#include "platform/local_time.h"
#include "platform/system.h"

namespace host::desktop {

namespace {

const char* const kHardware[] = {"h264_nvenc", "h264_qsv", "h264_amf", "h264_mf"};
constexpr std::int64_t kMarkerLife = 86400;  // seconds

// probeMu guards probed and deskEncoder. The two flags are atomic, so software mode can be read or
// switched on while a probe holds the mutex.
struct EncoderState {
  std::mutex probeMu;  // held by the one probe; later callers wait for it
  bool probed = false;
  std::string deskEncoder;
  std::atomic<bool> softwareForced{false};
  std::atomic<bool> softwareAnnounced{false};
};

EncoderState& encState() {
  static EncoderState s;
  return s;
}

// Every run here is bounded: a hung driver would otherwise hold the capture table's lock for ever.
platform::RunOutput runTool(const std::string& tool, std::vector<std::string> args, bool& ok) {
  platform::ProcessSpec cmd;
  cmd.program = tool;
  cmd.args = std::move(args);
  cmd.output = platform::OutputMode::Separate;
  cmd.killTree = true;
  auto run = platform::runProcess(cmd, deskTimes().toolRun);
  // A run that timed out counts as failed whatever its exit status. The output is returned either
  // way, so callers must look at ok first.
  ok = run.ok() && !run.value.timedOut && run.value.exitStatus == 0;
  return run.value;
}

// ffmpeg applies options to the next file named after them, so the encoder's options go between
// the input in head and the output in tail.
std::vector<std::string> withEncoder(std::vector<std::string> head, std::string_view encoder,
                                     std::vector<std::string> tail) {
  auto enc = encoderArgs(encoder);
  head.insert(head.end(), enc.begin(), enc.end());
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Encodes five black frames and discards the result, which shows only that the encoder opens and
// runs here; colours are judged separately.
bool encoderStarts(const std::string& tool, std::string_view encoder) {
  bool ok = false;
  runTool(tool,
          withEncoder({"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=black:s=640x360:r=30",
                       "-frames:v", "5", "-pix_fmt", "nv12"},
                      encoder, {"-f", "null", "-"}),
          ok);
  return ok;
}

// The caller holds probeMu. The single-run start test comes first, so the colour test with its up
// to three runs is spent only on encoders that start.
void probeEncoders() {
  auto& s = encState();
  std::string tool = media::ffmpegPath();
  s.deskEncoder.clear();
  for (const char* candidate : kHardware) {
    if (!encoderStarts(tool, candidate)) continue;
    if (encoderColorOK(tool, candidate)) {
      s.deskEncoder = candidate;
      break;
    }
    logf("編碼器顏色不對，跳過： {}", candidate);
  }
  if (s.deskEncoder.empty()) s.deskEncoder = "libx264";
  logf("電腦畫面編碼器： {}", s.deskEncoder);
}

// Takes probeMu, so it waits for a running probe and must not be called with the mutex held. The
// name is empty when nothing has been probed yet.
std::string currentEncoder() {
  auto& s = encState();
  std::lock_guard lock(s.probeMu);
  return s.deskEncoder;
}

void writeMarker(std::string_view reason) {
  std::tm t = platform::localTime(std::time(nullptr));
  std::string line = fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d} {}（原本：{}）\n", t.tm_year + 1900,
                                 t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, reason, currentEncoder());
  platform::makeDirs(platform::appDataDir());
  platform::writeFile(encSWFile(), line);  // a failed write still leaves this process in software mode
}

}  // namespace

std::string encSWFile() { return platform::joinPath(platform::appDataDir(), "enc_sw"); }

bool encSWActive() {
  auto info = platform::statPath(encSWFile());
  if (!info.ok()) return false;
  // The age comes from the file's modification time, not from the date written in it: at 86400
  // seconds the marker still rules, at 86401 it is removed.
  std::int64_t age = static_cast<std::int64_t>(std::time(nullptr)) - info.value.modified;
  if (age <= kMarkerLife) return true;
  platform::removeFile(encSWFile());
  logLine("CPU 相容模式超過 24 小時，重新試顯示卡編碼");
  return false;
}

std::string pickEncoder() {
  auto& s = encState();
  // Once the marker has been found, the flag spares later calls the file lookup.
  if (!s.softwareForced.load() && encSWActive()) s.softwareForced.store(true);
  if (s.softwareForced.load()) {
    if (!s.softwareAnnounced.exchange(true)) logLine("電腦畫面編碼器： libx264（CPU 相容模式）");
    return "libx264";
  }
  // Callers that arrive during the first probe wait here and then share its result.
  std::lock_guard lock(s.probeMu);
  if (!s.probed) {
    probeEncoders();
    s.probed = true;
  }
  return s.deskEncoder;
}

bool forceSoftwareEncoder(std::string_view reason, bool persist) {
  auto& s = encState();
  if (s.softwareForced.load()) return false;
  // A marker in force means software mode was chosen earlier, so it is adopted here without
  // reporting a switch.
  if (encSWActive()) {
    s.softwareForced.store(true);
    return false;
  }
  // Several threads may get this far; exchange lets one of them write the marker and report the
  // switch.
  if (s.softwareForced.exchange(true)) return false;
  if (persist) {
    writeMarker(reason);
    logf("電腦畫面編碼器改用 CPU（libx264）： {} 原本： {}", reason, currentEncoder());
  } else {
    logf("電腦畫面編碼器暫時改用 CPU（libx264，到電腦端重開為止）： {} 原本： {}", reason, currentEncoder());
  }
  return true;
}

// Both tests must pass. A pixel of 200, 100, 50 adds a spread of 150, while a grey one adds 0, so
// a grey picture fails however near its brightness is. Fewer than three bytes hold no whole pixel
// to average over.
bool colorClose(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.size() < 3) return false;
  std::uint64_t diff = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    diff += static_cast<std::uint64_t>(std::abs(int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i]))));
  }
  double meanDiff = static_cast<double>(diff) / static_cast<double>(a.size());
  std::uint64_t spread = 0;
  for (size_t i = 0; i + 2 < a.size(); i += 3) {
    int r = static_cast<unsigned char>(a[i]), g = static_cast<unsigned char>(a[i + 1]),
        bl = static_cast<unsigned char>(a[i + 2]);
    spread += static_cast<std::uint64_t>(std::max({r, g, bl}) - std::min({r, g, bl}));
  }
  double meanSpread = static_cast<double>(spread) / static_cast<double>(a.size() / 3);
  return meanDiff < 40 && meanSpread > 20;
}

// Encodes ten frames of a generated pattern to a temporary file, decodes the first one, and takes
// the same frame straight from the generator. Both are scaled to 32x18 RGB, 1728 bytes each, for
// colorClose to compare.
bool encoderColorOK(const std::string& tool, std::string_view encoder) {
  auto temp = platform::createTempFile("cvenc", ".h264");
  if (!temp.ok()) return true;  // the test cannot run: the encoder is given the benefit of the doubt
  struct Remove {
    std::string path;
    ~Remove() { platform::removeFile(path); }
  } remove{temp.value};
  bool ok = false;
  runTool(tool,
          withEncoder({"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=30",
                       "-frames:v", "10", "-pix_fmt", "nv12"},
                      encoder, {"-f", "h264", "-y", temp.value}),
          ok);
  if (!ok) return false;
  bool decodedOk = false, referenceOk = false;
  std::vector<std::string> tail = {"-frames:v", "1", "-vf", "scale=32:18", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"};
  std::vector<std::string> decodeArgs = {"-hide_banner", "-loglevel", "error", "-i", temp.value};
  decodeArgs.insert(decodeArgs.end(), tail.begin(), tail.end());
  std::string a = runTool(tool, decodeArgs, decodedOk).out;
  std::vector<std::string> refArgs = {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=30"};
  refArgs.insert(refArgs.end(), tail.begin(), tail.end());
  std::string b = runTool(tool, refArgs, referenceOk).out;
  // Tested before the decode result: without a reference there is nothing to judge by, so the
  // encoder passes.
  if (!referenceOk) return true;
  if (!decodedOk) return false;
  return colorClose(a, b);
}

// Tests each encoder without stopping at the first good one, and leaves the stored choice alone.
void runEncReport() {
  if (Error err = media::ensureFFmpeg()) {
    logf("enc-report：ffmpeg 下載失敗 {}", err.text());
    return;
  }
  std::string tool = media::ffmpegPath();
  std::vector<std::string> names(std::begin(kHardware), std::end(kHardware));
  names.push_back("libx264");
  for (const auto& name : names) {
    logf("enc-report {}：顏色{}", name, encoderColorOK(tool, name) ? "正確" : "不對／不能用");
  }
}

void resetEncoderState() {
  auto& s = encState();
  // Waits for a running probe, which would otherwise store its result over the cleared state.
  std::lock_guard lock(s.probeMu);
  s.probed = false;
  s.deskEncoder.clear();
  s.softwareForced.store(false);
  s.softwareAnnounced.store(false);
}

}  // namespace host::desktop
