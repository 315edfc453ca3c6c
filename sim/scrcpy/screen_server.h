#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "scrcpy/h264_encoder.h"
#include "scrcpy/server_options.h"
#include "util/socket.h"

namespace devicesim {

class World;
struct Device;
class AbstractListener;
class ShellStream;

// The stand-in for the screen-streaming server that the host pushes and starts with app_process. It listens
// on the abstract socket "scrcpy_<scid>", answers the first connection with the dummy byte, the codec id and
// H.264 packets, and reads control messages from the second. Its log lines go to the shell stream that
// started it; it ends when that stream or the video connection ends.
class ScreenServer {
 public:
  // Lines go to shell; shellFd is the same connection, watched for its end.
  ScreenServer(World& world, Device& device, int shellFd, ShellStream& shell, ServerOptions options);
  ~ScreenServer();

  void run();

  // These may be called with World::mu held; they never take it.
  void requestStop();
  void printLine(const std::string& line);
  void stallVideo();
  void resumeVideo();
  // Sends a clipboard device message when the server was started with clipboard_autosync=true.
  void clipboardChanged(const std::string& text);

 private:
  bool validate();
  void streamVideo();
  void readControl();
  void watchShell();
  bool writeVideo(const std::string& bytes);
  bool writeControl(const std::string& bytes);

  World& world_;
  Device& device_;
  int shellFd_;
  ShellStream& shell_;
  ServerOptions options_;
  VideoSettings video_;

  std::mutex controlMu_;  // one device message at a time on the control connection
  std::mutex stateMu_;    // the flags below, and the descriptors when they are set or shut down
  std::condition_variable stateCv_;
  bool stopped_ = false;
  bool stalled_ = false;
  bool resetRequested_ = false;
  std::shared_ptr<AbstractListener> listener_;
  Fd videoFd_;
  Fd controlFd_;
  H264Encoder encoder_;
  std::thread controlThread_;
  std::thread shellThread_;
};

// Runs a screen server for a shell command on the calling thread until it ends.
void runScreenServer(World& world, Device& device, int shellFd, ShellStream& shell, const std::string& command);

}  // namespace devicesim
