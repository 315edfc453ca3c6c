#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "audio/adts.h"
#include "base/queue.h"

namespace host {

// One listener's frames, waiting to be sent.
using frameQueue = BoundedQueue<audioFrame>;
using frameQueuePtr = std::shared_ptr<frameQueue>;

// The desktop sound broadcaster: one capture serves every listener; it starts with the first listener and
// ends a few seconds after the last one left, or on a failure.
struct audioHub {
  static constexpr size_t queueFrames = 64;

  // One capture from opening the device to releasing it; true when it ended by the idle rule.
  using captureFn = std::function<bool(audioHub&)>;
  explicit audioHub(captureFn capture);

  std::mutex mu;                 // guards the two fields below
  std::set<frameQueuePtr> viewers;
  bool running = false;          // a capture task exists, from the first add until it has fully ended

  // A new listener's queue; starts the capture task when none runs.
  frameQueuePtr add();
  void remove(const frameQueuePtr& queue);
  size_t count();
  // Offers the frame to every queue without waiting; a full queue does not get it.
  void broadcast(const audioFrame& frame);
  // The capture task: captures until the idle rule or a failure ends it, then clears running. A task that
  // ended idle while a listener had just arrived starts the next capture at once.
  void run();

 private:
  const captureFn capture_;
};

// The desktop's capture: loopback of the default output device, encoded by ffmpeg, its frames broadcast.
bool captureDesktop(audioHub& hub);

// The process's one hub, over captureDesktop.
audioHub& desktopAudio();

}  // namespace host
