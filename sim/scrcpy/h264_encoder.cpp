/*
 * Runs ffmpeg as a child process and cuts its standard output into access units. After start(),
 * next() blocks on the pipe until the splitter holds a whole unit; interrupt() kills the child,
 * which ends that read, and stop() cleans up before another start(). A process-wide set of pids
 * lets stopAll() reach the children of every instance.
 */
#include "scrcpy/h264_encoder.h"

#include <cerrno>
#include <csignal>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace devicesim {

namespace {
std::mutex liveMu;
std::set<pid_t> livePids;
}  // namespace

void H264Encoder::stopAll() {
  std::lock_guard lock(liveMu);
  for (pid_t pid : livePids) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  livePids.clear();
}

std::string H264Encoder::start(const VideoSettings& s) {
  // Key frame distance in frames, rounded and at least 1: 60 fps with 10 seconds gives 600.
  int gop = std::max(1, static_cast<int>(s.fps * s.keyFrameInterval + 0.5));
  std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
  std::string rate = std::to_string(s.bitRate);
  // aud=1 emits the delimiters the splitter cuts at; equal keyint and min-keyint without scene
  // cuts keep key frames evenly spaced.
  std::vector<std::string> argv = {
      "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-re", "-f", "lavfi", "-i",
      "testsrc2=size=" + size + ":rate=" + std::to_string(s.fps), "-an", "-c:v", "libx264", "-preset", "ultrafast",
      "-tune", "zerolatency", "-profile:v", "baseline", "-pix_fmt", "yuv420p", "-threads", "1", "-x264-params",
      "aud=1:keyint=" + std::to_string(gop) + ":min-keyint=" + std::to_string(gop) + ":scenecut=0", "-b:v", rate,
      "-maxrate", rate, "-bufsize", rate, "-flush_packets", "1", "-f", "h264", "pipe:1"};
  std::string error;
  ChildProcess child = ChildProcess::start(argv, {}, &error);
  if (!child.running()) return "cannot start ffmpeg: " + error;
  std::lock_guard lock(mu_);
  {
    std::lock_guard live(liveMu);
    livePids.insert(child.pid());
  }
  child_ = std::move(child);
  stdoutFd_ = child_.stdoutFd();
  splitter_ = AccessUnitSplitter();
  ended_ = false;
  return {};
}

std::optional<AccessUnit> H264Encoder::next() {
  for (;;) {
    if (auto unit = splitter_.next()) return unit;
    if (ended_) return std::nullopt;
    char buf[65536];
    ssize_t n = ::read(stdoutFd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The last unit has no delimiter after it, so only flush() can deliver it; later calls then
      // return nullopt.
      ended_ = true;
      return splitter_.flush();
    }
    splitter_.push(buf, static_cast<size_t>(n));
  }
}

void H264Encoder::interrupt() {
  std::lock_guard lock(mu_);
  child_.kill(SIGKILL);
}

void H264Encoder::stop() {
  std::lock_guard lock(mu_);
  {
    std::lock_guard live(liveMu);
    // A reaped pid may already belong to another process, which the kill below must not hit.
    if (livePids.erase(child_.pid()) == 0 && child_.running()) {
      child_.release();  // already reaped by stopAll()
    }
  }
  child_.kill(SIGKILL);
  child_.wait();
  child_ = ChildProcess();
  stdoutFd_ = -1;
}

}  // namespace devicesim
