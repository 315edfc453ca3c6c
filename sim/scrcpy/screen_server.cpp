/*
 * Plays one screen server session from start to exit. The thread in run() validates the options,
 * listens, accepts the connections and writes video, while one helper thread watches the shell
 * connection and another answers control messages. They steer the video loop through flags guarded
 * by stateMu_, then interrupt the encoder so that its blocking next() returns and the loop looks
 * at the flags again. Every way out goes through requestStop(), which wakes whatever is still
 * blocked so that the threads can be joined.
 */
#include "scrcpy/screen_server.h"

#include <algorithm>
#include <chrono>
#include <sys/socket.h>

#include "adb/shell_stream.h"
#include "device/world.h"
#include "scrcpy/control_messages.h"
#include "util/bytes.h"

namespace devicesim {

namespace {

constexpr const char* kServerVersion = "5.0.1";
constexpr uint32_t kCodecH264 = 0x68323634;  // "h264"
// Both flags share the 64-bit field that carries the timestamp, so timestamps must stay below 2^61
// microseconds.
constexpr uint64_t kFlagConfig = uint64_t(1) << 62;
constexpr uint64_t kFlagKey = uint64_t(1) << 61;

// Twelve bytes, the same length as a media packet's header. The top bit of the first word lands on
// bit 63 of the timestamp field, which media packets leave clear, so a reader can tell the two
// apart.
std::string sizePacket(int width, int height) {
  std::string out;
  appendBE32(out, 0x80000000u);
  appendBE32(out, static_cast<uint32_t>(width));
  appendBE32(out, static_cast<uint32_t>(height));
  return out;
}

// A key frame at 1000 microseconds with a 5-byte payload gets the header 20 00 00 00 00 00 03 E8
// 00 00 00 05. A config packet carries its flag in place of a timestamp. Without frame metadata
// the payload goes out bare.
std::string mediaPacket(uint64_t pts, bool config, bool key, const std::string& payload, bool frameMeta) {
  if (!frameMeta) return payload;
  std::string out;
  appendBE64(out, (config ? kFlagConfig : pts) | (key ? kFlagKey : 0));
  appendBE32(out, static_cast<uint32_t>(payload.size()));
  return out + payload;
}

}  // namespace

ScreenServer::ScreenServer(World& world, Device& device, int shellFd, ShellStream& shell, ServerOptions options)
    : world_(world), device_(device), shellFd_(shellFd), shell_(shell), options_(std::move(options)) {}

// Destroying a std::thread that is still joinable terminates the process; threads that run() has
// joined are skipped here.
ScreenServer::~ScreenServer() {
  requestStop();
  if (controlThread_.joinable()) controlThread_.join();
  if (shellThread_.joinable()) shellThread_.join();
}

// The server's errors and exceptions go to standard error, its other lines to standard output.
void ScreenServer::printLine(const std::string& line) {
  bool error = line.find("ERROR") != std::string::npos || line.find("Exception") != std::string::npos;
  if (error) shell_.writeErr(line + "\n");
  else shell_.writeOut(line + "\n");
}

// May be called repeatedly and from several threads. The sockets are shut down, not closed, so
// blocked reads and writes return while the descriptor numbers stay reserved for the threads still
// using them.
void ScreenServer::requestStop() {
  std::shared_ptr<AbstractListener> listener;
  {
    std::lock_guard lock(stateMu_);
    stopped_ = true;
    // Copied so that the listener stays alive while it is closed outside the lock.
    listener = listener_;
    shutdownSocket(videoFd_.get());
    shutdownSocket(controlFd_.get());
  }
  if (listener) listener->close();
  encoder_.interrupt();
  stateCv_.notify_all();
}

// The flag has to be set before the interrupt; otherwise the video loop could see its encoder end,
// find no stall and start a new one.
void ScreenServer::stallVideo() {
  {
    std::lock_guard lock(stateMu_);
    stalled_ = true;
  }
  encoder_.interrupt();
}

// The video loop answers with a fresh encoder, so the client gets a new size packet before more
// pictures.
void ScreenServer::resumeVideo() {
  {
    std::lock_guard lock(stateMu_);
    stalled_ = false;
  }
  stateCv_.notify_all();
}

void ScreenServer::clipboardChanged(const std::string& text) {
  if (options_.flag("clipboard_autosync", true) && options_.flag("control", true)) writeControl(clipboardDeviceMessage(text));
}

// Needs no lock because only the thread in run() writes video.
bool ScreenServer::writeVideo(const std::string& bytes) { return writeAll(videoFd_.get(), bytes); }

// Returns false while no control connection has been accepted, so an early clipboard change is
// dropped.
bool ScreenServer::writeControl(const std::string& bytes) {
  std::lock_guard lock(controlMu_);
  return controlFd_.valid() && writeAll(controlFd_.get(), bytes);
}

bool ScreenServer::validate() {
  bool jarPresent;
  std::vector<std::string> encoders;
  {
    // Copies what the checks need so that World::mu is not held while lines are written to the
    // shell.
    std::lock_guard lock(world_.mu);
    jarPresent = !options_.classPath.empty() && device_.fs.isFile(options_.classPath);
    encoders = device_.encoders;
  }
  if (!jarPresent) {
    printLine("Error: Could not find or load main class com.genymobile.scrcpy.Server");
    printLine("Caused by: java.lang.ClassNotFoundException: com.genymobile.scrcpy.Server");
    return false;
  }
  if (options_.version != kServerVersion) {
    printLine(std::string("[server] ERROR: The server version (") + kServerVersion + ") does not match the client (" +
              options_.version + ")");
    return false;
  }
  std::string encoder = options_.value("video_encoder", "");
  if (!encoder.empty() && std::find(encoders.begin(), encoders.end(), encoder) == encoders.end()) {
    printLine("[server] ERROR: Video encoder '" + encoder + "' for h264 not found");
    std::string list = "[server] ERROR: Try to use one of the available encoders:";
    for (const auto& e : encoders) list += "\n    --video-codec=h264 --video-encoder=" + e;
    printLine(list);
    return false;
  }
  return true;
}

// Input is discarded; the loop is only there to notice the end of the connection or its shutdown
// by run().
void ScreenServer::watchShell() {
  char buf[256];
  while (::recv(shellFd_, buf, sizeof buf, 0) > 0) {
  }
  requestStop();
}

void ScreenServer::run() {
  std::vector<std::string> startLines;
  std::string streamMode, model, manufacturer, release;
  int width, height;
  {
    std::lock_guard lock(world_.mu);
    nlohmann::json args = options_.values;
    args["version"] = options_.version;
    args["classpath"] = options_.classPath;
    // Recorded before validation, so refused starts appear in the list too.
    device_.serverStarts.push_back(args);
    // A raw pointer to this object: it must leave the list again, under the same lock, before
    // run() returns.
    device_.servers.push_back(this);
    startLines = device_.serverLines;
    streamMode = device_.streamMode;
    model = device_.model;
    manufacturer = device_.manufacturer;
    release = device_.release();
    width = device_.width;
    height = device_.height;
  }
  shellThread_ = std::thread([this] { watchShell(); });
  if (validate()) {
    video_ = videoSettingsFor(options_, width, height);
    printLine("[server] INFO: Device: [" + manufacturer + "] " + manufacturer + " " + model + " (Android " + release + ")");
    for (const auto& line : startLines) printLine(line);
    auto listener = streamMode == "no_socket" ? nullptr : world_.abstractSockets.listen(&device_, options_.socketName());
    if (streamMode != "no_socket" && !listener) {
      printLine("[server] ERROR: java.io.IOException: Address already in use");
    } else {
      {
        std::lock_guard lock(stateMu_);
        listener_ = listener;
        stalled_ = streamMode == "stall";
        // A stop that came before listener_ was set found nothing to close. Closing it here keeps
        // accept() from waiting forever.
        if (stopped_ && listener) listener->close();
      }
      if (!listener) {
        // Without a socket the server stays up, as if hung, until someone stops it.
        std::unique_lock lock(stateMu_);
        stateCv_.wait(lock, [&] { return stopped_; });
      } else {
        streamVideo();
        world_.abstractSockets.unlisten(&device_, options_.socketName(), listener.get());
      }
    }
  }
  // Also needed when the video ended by itself, since the control thread may still be blocked in a
  // read.
  requestStop();
  {
    std::lock_guard lock(world_.mu);
    auto& servers = device_.servers;
    servers.erase(std::remove(servers.begin(), servers.end(), this), servers.end());
  }
  // The server process ends: the shell stream closes once the connection is released by the caller.
  ::shutdown(shellFd_, SHUT_RD);
  if (shellThread_.joinable()) shellThread_.join();
  if (controlThread_.joinable()) controlThread_.join();
}

// The first connection carries video and the second control. The dummy byte goes out before the
// second accept(), so a client can wait for it before connecting again.
void ScreenServer::streamVideo() {
  Fd video = listener_->accept();
  if (!video.valid()) return;
  {
    std::lock_guard lock(stateMu_);
    videoFd_ = std::move(video);
    // A stop before this point could not shut down the descriptor just stored, so the flag is
    // checked under the same lock.
    if (stopped_) return;
  }
  if (options_.flag("send_dummy_byte", true) && !writeVideo(std::string(1, '\0'))) return;
  if (options_.flag("control", true)) {
    Fd control = listener_->accept();
    if (!control.valid()) return;
    {
      // Takes both locks: requestStop() reads the descriptor under stateMu_, writeControl() under
      // controlMu_.
      std::scoped_lock lock(stateMu_, controlMu_);
      controlFd_ = std::move(control);
      if (stopped_) return;
    }
    controlThread_ = std::thread([this] { readControl(); });
  }
  listener_->close();  // the server accepts no further connections
  bool frameMeta = options_.flag("send_frame_meta", true);
  if (options_.flag("send_stream_meta", true)) {
    std::string codec;
    appendBE32(codec, kCodecH264);
    if (!writeVideo(codec)) return;
  }
  // Set once, outside the loop, so timestamps keep rising across encoder restarts.
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::unique_lock lock(stateMu_);
      stateCv_.wait(lock, [&] { return stopped_ || !stalled_; });
      if (stopped_) return;
      // Cleared before the encoder starts; a reset that arrives during the start stays set and
      // ends that run at its first unit.
      resetRequested_ = false;
    }
    if (std::string error = encoder_.start(video_); !error.empty()) {
      printLine("[server] ERROR: " + error);
      return;
    }
    // Every encoder start announces the size, as a new capture session does.
    if (frameMeta && !writeVideo(sizePacket(video_.width, video_.height))) return;
    while (auto unit = encoder_.next()) {
      {
        std::lock_guard lock(stateMu_);
        // Leaves only the inner loop: the encoder is stopped, and the wait above decides between
        // ending, pausing and restarting.
        if (stopped_ || stalled_ || resetRequested_) break;
      }
      auto pts = static_cast<uint64_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
      if (!unit->config.empty() && !writeVideo(mediaPacket(0, true, false, unit->config, frameMeta))) return;
      if (!unit->picture.empty() && !writeVideo(mediaPacket(pts, false, unit->key, unit->picture, frameMeta))) return;
    }
    encoder_.stop();
  }
}

void ScreenServer::readControl() {
  ControlMessageReader reader(controlFd_.get());
  while (auto message = reader.next()) {
    std::string clipboard;
    {
      std::lock_guard lock(world_.mu);
      // Logged before the check for unknown types, so those show up in the log as well.
      device_.controlLog.push_back(message->fields);
      if (message->type == 9) device_.clipboard = message->fields["text"].get<std::string>();
      clipboard = device_.clipboard;
    }
    // The next message's start cannot be found, so control reading ends here while video goes on.
    if (!message->understood) return;
    if (message->type == 8) {
      writeControl(clipboardDeviceMessage(clipboard));
    } else if (message->type == 9) {
      uint64_t sequence = message->fields["sequence"].get<uint64_t>();
      // A sequence of 0 gets no acknowledgement.
      if (sequence != 0) writeControl(clipboardAckDeviceMessage(sequence));
    } else if (message->type == 17) {
      {
        std::lock_guard lock(stateMu_);
        resetRequested_ = true;
      }
      encoder_.interrupt();
    }
  }
}

// Returns only after the session is over; the shell then gets exit code 0, also when validation
// refused the start.
void runScreenServer(World& world, Device& device, int shellFd, ShellStream& shell, const std::string& command) {
  ScreenServer server(world, device, shellFd, shell, parseServerOptions(command));
  server.run();
  shell.exit(0);
}

}  // namespace devicesim
