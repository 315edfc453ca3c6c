/*
 * Fans captured frames out to listener queues and keeps at most one capture task going. add and
 * run both settle running under mu, so a new listener either joins the current task or starts
 * another.
 */
#include "audio/audio_hub.h"

#include "base/log.h"
#include "base/task.h"

namespace host {

audioHub::audioHub(captureFn capture) : capture_(std::move(capture)) {}

audioHub& desktopAudio() {
  static audioHub hub(captureDesktop);
  return hub;
}

frameQueuePtr audioHub::add() {
  auto queue = std::make_shared<frameQueue>(queueFrames);
  bool start;
  {
    std::lock_guard lock(mu);
    viewers.insert(queue);
    start = !running;
    running = true;
  }
  if (start) {
    if (Error err = startTask("desktop-audio", [this] { run(); })) {
      logf("聲音分享開始失敗： {}", err.text());
      std::lock_guard lock(mu);
      // Lets the next add try again; this listener's queue stays registered.
      running = false;
    }
  }
  return queue;
}

void audioHub::remove(const frameQueuePtr& queue) {
  std::lock_guard lock(mu);
  viewers.erase(queue);
}

size_t audioHub::count() {
  std::lock_guard lock(mu);
  return viewers.size();
}

void audioHub::broadcast(const audioFrame& frame) {
  std::lock_guard lock(mu);
  for (const auto& queue : viewers) queue->offer(frame);
}

void audioHub::run() {
  while (true) {
    // Called without mu, because the capture calls count and broadcast, which lock it themselves.
    bool idle = capture_(*this);
    bool again;
    {
      std::lock_guard lock(mu);
      // A listener that came after the idle decision would otherwise wait for the next one to arrive.
      again = idle && !viewers.empty();
      running = again;
    }
    logLine("聲音分享結束");
    if (!again) return;
  }
}

}  // namespace host
