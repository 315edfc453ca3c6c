#include "stream/session.h"

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "base/log.h"
#include "base/strings.h"
#include "base/task.h"
#include "core/adb.h"
#include "core/deadlines.h"
#include "core/options.h"
#include "platform/system.h"
#include "stream/emurecover.h"
#include "stream/scid.h"
#include "stream/stagger.h"
#include "stream/timing.h"

namespace host {

namespace {

constexpr const char* serverOnDevice = "/data/local/tmp/hb-server.jar";
constexpr int connectTries = 50;

Error runError(const std::string& what, const AdbOutput& out) {
  return Error(fmt::format("{}: {} {}", what, out.err.text(), trimSpace(out.out)));
}

std::string joinArgs(const std::vector<std::string>& args) {
  std::string s = "[";
  for (size_t i = 0; i < args.size(); ++i) s += (i ? " " : "") + args[i];
  return s + "]";
}

// Connects to the server through the forward; the dummy byte proves it is up.
Result<net::TcpConnPtr> connectVideo(int port) {
  Error last("no try made");
  for (int attempt = 0; attempt < connectTries; ++attempt) {
    std::this_thread::sleep_for(streamTimes().connectPause);
    // adb accepts on the local port even while nothing listens on the device, so a successful dial
    // proves little. A connection that ends without the byte is closed and tried again, up to 50
    // times.
    auto conn = net::dialTcp("127.0.0.1", port);
    if (!conn.ok()) {
      last = conn.err;
      continue;
    }
    char dummy;
    auto n = conn.value->read(&dummy, 1, std::chrono::seconds(1));
    if (n.ok() && n.value == 1) return conn;
    last = n.ok() ? Error("EOF") : n.err;
    conn.value->close();
  }
  return fail<net::TcpConnPtr>(last);
}

}  // namespace

std::vector<std::string> serverArgs(const deviceFields& device, const std::string& scid, int bitRate,
                                    const std::vector<std::string>& extra) {
  // Some values are tied to other code: the argument after the class name must equal the version
  // of the pushed server, tunnel_forward makes the server listen for our connections, and the
  // dummy byte is what connectVideo waits for.
  std::vector<std::string> args = {
      "-s",
      device.Serial,
      "shell",
      std::string("CLASSPATH=") + serverOnDevice,
      "app_process",
      "/",
      "com.genymobile.scrcpy.Server",
      "5.0.1",
      "scid=" + scid,
      "log_level=info",
      "tunnel_forward=true",
      "audio=false",
      "control=true",
      "video_codec=h264",
      "video_codec_options=i-frame-interval:int=2",
      "max_size=1280",
      "video_bit_rate=" + std::to_string(bitRate),
      "max_fps=" + std::to_string(options().maxfps),
      "send_device_meta=false",
      "send_dummy_byte=true",
      "send_stream_meta=true",
      "send_frame_meta=true",
      "cleanup=true",
      "clipboard_autosync=true",
      "power_on=false",
      "stay_awake=false",
  };
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

void session::close() {
  // Only the first caller gets past this. A later one returns at once, perhaps while the cleanup
  // is still running, so code that needs it finished has to wait for cleanedUp.
  if (!closed.set()) return;
  if (video) video->close();
  if (control) control->close();
  if (proc) proc->kill();
  adbRunFor(deadlines().adbLocked, {"-s", serial(), "forward", "--remove", "tcp:" + std::to_string(fwdPort)});
  logf("裝置 {} 工作階段結束", index());
  cleanedUp.set();
}

void session::releaseGateOnce() {
  // exchange returns the old value, so of several threads only one releases the gate.
  if (!gateReleased.exchange(true)) releaseStaggerGate(gateToken);
}

Result<sessionPtr> startSession(const deviceSnapshot& device) {
  const deviceFields& d = device.fields;
  if (!d.Phone) {
    AdbOutput out = adbRunFor(deadlines().adbLocked, {"connect", d.Serial});
    if (out.err) return fail<sessionPtr>(runError("adb connect", out));
  }
  std::string local = platform::joinPath(options().tools, "scrcpy-server");
  AdbOutput pushed = adbRunFor(deadlines().adbPush, {"-s", d.Serial, "push", local, serverOnDevice});
  if (pushed.err) return fail<sessionPtr>(runError("push server", pushed));

  std::string scid = sessionId(scidBase(), d.Index);
  int port = freePort();
  AdbOutput fwd = adbRunFor(deadlines().adbLocked, {"-s", d.Serial, "forward", "tcp:" + std::to_string(port), "localabstract:scrcpy_" + scid});
  if (fwd.err) return fail<sessionPtr>(runError("forward", fwd));

  encoderChoice enc = emuEncoderArgs(d);
  if (!enc.args.empty()) logf("裝置 {} 用軟體編碼器 {}、碼率 {}", d.Index, joinArgs(enc.args), enc.bitRate);

  platform::ProcessSpec cmd = adb(serverArgs(d, scid, enc.bitRate, enc.args));
  cmd.output = platform::OutputMode::Separate;
  auto started = platform::startProcess(cmd);
  if (!started.ok()) return fail<sessionPtr>(started.err);
  std::shared_ptr<platform::Process> proc = std::move(started.value);

  std::string prefix = "[server " + std::to_string(d.Index) + "]";
  std::string tag = "dev" + std::to_string(d.Index);
  Error logging;
  for (platform::PipeEnd* stream : {proc->stdoutPipe(), proc->stderrPipe()}) {
    if (!logging)
      logging = startTask(tag + "-srvlog", [proc, stream, dev = device.dev, d, prefix] {
        logServerLines(dev, d, prefix, *stream);
      });
  }
  // Reap the server process whenever it ends.
  if (!logging) logging = startTask(tag + "-reap", [proc] { proc->wait(); });
  if (logging) {
    proc->kill();
    return fail<sessionPtr>(logging);
  }

  auto video = connectVideo(port);
  if (!video.ok()) {
    proc->kill();
    return fail<sessionPtr>(Error("連不上 scrcpy video socket: " + video.err.text()));
  }
  auto control = net::dialTcp("127.0.0.1", port);
  if (!control.ok()) {
    video.value->close();
    proc->kill();
    return fail<sessionPtr>(Error("control socket: " + control.err.text()));
  }

  auto s = std::make_shared<session>();
  s->dev = device.dev;
  s->devFields = d;
  s->video = std::move(video.value);
  s->control = std::move(control.value);
  s->proc = proc;
  s->fwdPort = port;
  Error tasks = startTask(tag + "-video", [s] { s->readVideo(); });
  if (!tasks) tasks = startTask(tag + "-msgs", [s] { s->readDeviceMsgs(); });
  if (!tasks) tasks = startTask(tag + "-ime", [s] { s->watchIME(); });
  if (tasks) {
    s->close();
    return fail<sessionPtr>(tasks);
  }
  s->watchVideoStall();
  // The server reports the picture size first; waiting for it briefly lets the first greeting carry it.
  s->sizeSeen.waitFor(std::chrono::seconds(1));
  logf("裝置 {} 工作階段開始（forward {}）", d.Index, port);
  return {s, {}};
}

Result<sessionPtr> startSessionRetry(const deviceSnapshot& device) {
  const deviceFields& d = device.fields;
  markViewReq();
  Error last;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    auto s = startSession(device);
    if (s.ok()) return s;
    last = s.err;
    // Only a broken adb link to an emulator is worth another attempt; other errors go back
    // unchanged.
    if (d.Phone || !isAdbLinkErr(s.err)) return s;
    logf("裝置 {} 開工作階段遇到 adb 連線問題（第 {} 次）：{} → 重連再試", d.Index, attempt, s.err.text());
    std::string state = adbRecover(d.Serial);
    if (attempt == 3 && state != "device") break;
    // retryPause needs an entry for each of the three attempts, index 0 to 2.
    std::this_thread::sleep_for(streamTimes().retryPause[attempt - 1]);
  }
  return fail<sessionPtr>(Error(fmt::format(
      "{}（{}）", "這台模擬器的連線卡住了，請重開這台模擬器（選單「🔄 重開模擬器」）", last.text())));
}

Result<sessionPtr> getSessionOpt(const deviceSnapshot& device, bool stagger) {
  const deviceFields& d = device.fields;
  std::lock_guard lock(device.dev->mu);
  auto& current = device.dev->sess;
  if (current && !current->closed.isSet()) return {current, {}};
  current.reset();
  logf("裝置 {} 開工作階段中…", d.Index);
  auto begin = std::chrono::steady_clock::now();
  std::shared_ptr<Signal> gate;
  if (staggerApplies(d, stagger)) gate = acquireStaggerGate();
  auto s = startSessionRetry(device);
  if (!s.ok()) {
    // No session took over the gate, so it is let go here; otherwise it would stay held after the
    // failed start.
    if (gate) releaseStaggerGate(gate);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    logf("裝置 {} 開工作階段失敗（{:.1f} 秒）：{}", d.Index, secs, s.err.text());
    return s;
  }
  if (gate) {
    // gateToken is written before the atomic liveSlot, so a thread that sees liveSlot true also
    // sees the token.
    s.value->gateToken = gate;
    s.value->liveSlot = true;
    // The first picture may already have come before the slot was noted.
    if (s.value->firstSeen) s.value->releaseGateOnce();
  }
  current = s.value;
  // A session started for a viewer's further devices ("ids") may never get a viewer of its own.
  s.value->endWhenUnwatched();
  return s;
}

}  // namespace host
