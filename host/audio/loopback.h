#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"

namespace host {

// The default output device's mix format, which the capture delivers as it is.
struct mixFormat {
  int rate = 0;
  int channels = 0;
  int bits = 0;  // per sample: 32 float, 16 signed integer
};

// One captured buffer, valid until it is released.
struct capturePacket {
  const std::uint8_t* data = nullptr;
  std::uint32_t frames = 0;
  bool silent = false;  // the buffer holds silence; data is not to be read
};

// A loopback recording of what the default output device plays, used from the thread that opened it.
// Destroying it releases the recording interface, the format, the audio client, the endpoint and the
// enumerator, in that order.
class loopbackCapture {
 public:
  virtual ~loopbackCapture() = default;
  virtual mixFormat format() const = 0;
  virtual Error start() = 0;
  virtual void stop() = 0;
  // Frames of the next packet; 0 when none waits.
  virtual Result<std::uint32_t> nextPacketFrames() = 0;
  virtual Result<capturePacket> getBuffer() = 0;
  virtual void releaseBuffer(std::uint32_t frames) = 0;
};

// An opened capture, or the log line of the step that failed: its text, one blank and the error.
struct loopbackOpen {
  std::unique_ptr<loopbackCapture> capture;
  std::string failure;
};

// Opens the loopback of the default output device (not started yet).
loopbackOpen openLoopback();

// The failure texts of the capture's steps.
namespace captureText {
inline constexpr const char* noEnumerator = "找不到音效裝置：";
inline constexpr const char* noSpeaker = "沒有預設喇叭：";
inline constexpr const char* noClient = "開不了音效：";
inline constexpr const char* noFormat = "讀不到音效格式：";
inline constexpr const char* initFailed = "loopback 初始化失敗：";
inline constexpr const char* noCaptureClient = "拿不到錄音介面：";
inline constexpr const char* startFailed = "開始錄音失敗：";
inline constexpr const char* captureError = "錄音錯誤：";
}  // namespace captureText

// "text error" as the capture logs a failed step.
inline std::string captureFailure(const char* text, const Error& err) { return std::string(text) + " " + err.text(); }

}  // namespace host
