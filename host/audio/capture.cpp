// The capture task: loopback samples to 16 bits, into ffmpeg, whose ADTS frames go to every listener.
#include <optional>
#include <thread>

#include "audio/apartment.h"
#include "audio/audio_hub.h"
#include "audio/audio_times.h"
#include "audio/encoder_command.h"
#include "audio/loopback.h"
#include "audio/samples.h"
#include "base/log.h"
#include "base/task.h"
#include "media/ffmpeg_tool.h"
#include "platform/process.h"

namespace host {

namespace {

using clock = std::chrono::steady_clock;

// The process is returned as a shared_ptr because the capture loop and the frame-reading task both
// hold it, and either may finish last.
Result<std::shared_ptr<platform::Process>> startEncoder(const mixFormat& f) {
  platform::ProcessSpec cmd;
  cmd.program = media::ffmpegPath();
  cmd.args = aacEncodeArgs(f.rate, f.channels);
  cmd.stdinPipe = true;
  cmd.output = platform::OutputMode::OutputOnly;
  cmd.endWithHost = true;
  auto started = platform::startProcess(cmd);
  if (!started.ok()) return fail<std::shared_ptr<platform::Process>>(started.err);
  return {std::shared_ptr<platform::Process>(std::move(started.value)), {}};
}

}  // namespace

// Returns true only when the idle rule ended the capture. Each failure returns false, so the hub's
// run does not start another capture by itself.
bool captureDesktop(audioHub& hub) {
  // Declared first, so that it is left last: every Core Audio object is released inside the apartment.
  audioApartment apartment;
  if (apartment.err()) logLine(captureFailure("COM 初始化失敗：", apartment.err()));

  loopbackOpen opened = openLoopback();
  if (!opened.capture) {
    logLine(opened.failure);
    return false;
  }
  loopbackCapture& device = *opened.capture;
  const mixFormat f = device.format();
  // Samples of another width would be misread as noise.
  if (!supportedSampleBits(f.bits)) {
    logf("不支援的音效格式： {} bit", f.bits);
    return false;
  }

  auto encoder = startEncoder(f);
  if (!encoder.ok()) {
    logLine(captureFailure("ffmpeg 啟動失敗：", encoder.err));
    return false;
  }
  std::shared_ptr<platform::Process> ffmpeg = encoder.value;
  platform::PipeEnd* input = ffmpeg->stdinPipe();
  // Drains the encoder's output while the loop below feeds its input; on one thread, a full output
  // pipe could block both sides. The hub is held by reference and must outlive this task.
  startTask("audio-adts", [&hub, ffmpeg] {
    readADTS([&ffmpeg](char* buf, size_t n) { return ffmpeg->stdoutPipe()->read(buf, n); },
             [&hub](audioFrame frame) { hub.broadcast(frame); });
    (void)ffmpeg->wait();  // reaped once the capture killed it
  });

  bool started = false;
  bool idle = false;
  if (Error err = device.start()) {
    logLine(captureFailure(captureText::startFailed, err));
  } else {
    started = true;
    logf("聲音分享開始（{} Hz、{} 聲道、{} bit）", f.rate, f.channels, f.bits);
    // Ten milliseconds of 16-bit silence: 48000 Hz stereo gives 480 * 2 * 2 = 1920 bytes. It is
    // written twice per gap, which makes 20 ms.
    const std::string silence(size_t(f.rate / 100) * size_t(f.channels) * 2, '\0');
    auto lastWrite = clock::now();
    std::optional<clock::time_point> idleSince;
    while (true) {
      if (hub.count() > 0) {
        // A listener who returns in time restarts the idle count from nothing.
        idleSince.reset();
      } else if (!idleSince) {
        idleSince = clock::now();
      } else if (clock::now() - *idleSince > audioTimes().idleStop) {
        input->close();
        idle = true;
        break;
      }
      auto frames = device.nextPacketFrames();
      if (!frames.ok()) {
        logLine(captureFailure(captureText::captureError, frames.err));
        break;
      }
      if (frames.value > 0) {
        auto packet = device.getBuffer();
        if (!packet.ok()) continue;
        std::string samples = toS16LE(packet.value.data, size_t(packet.value.frames) * size_t(f.channels), f.bits,
                                      packet.value.silent);
        // The samples are already in a string of their own, so the device gets its buffer back
        // before a write that may block.
        device.releaseBuffer(packet.value.frames);
        if (input->write(samples)) break;
        lastWrite = clock::now();
      } else {
        std::this_thread::sleep_for(audioTimes().poll);
        // Nothing plays: silence keeps the encoder producing frames.
        if (clock::now() - lastWrite > audioTimes().silenceGap) {
          (void)input->write(silence);
          (void)input->write(silence);
          lastWrite = clock::now();
        }
      }
    }
  }
  // Stopped only after a successful start, and before the reset below, which leaves device
  // dangling.
  if (started) device.stop();
  // Ends the encoder's output, so the reading task leaves readADTS and can reap the process.
  ffmpeg->kill();
  opened.capture.reset();
  return idle;
}

}  // namespace host
