#include "audio/audio_handler.h"

#include "audio/audio_hub.h"
#include "audio/audio_times.h"
#include "audio/solo.h"
#include "base/context.h"
#include "base/strings.h"
#include "core/ws_origins.h"
#include "media/ffmpeg_tool.h"
#include "net/websocket.h"
#include "net/ws_close_on_done.h"

namespace host {

namespace {

constexpr size_t kReadLimit = 32768;

// The listener's frames, pulled by its connection whenever its writes fall idle; a failed send ends it.
class listenerOutbox final : public net::WebSocket::Outbox {
 public:
  listenerOutbox(ContextPtr ctx, frameQueuePtr queue) : ctx_(std::move(ctx)), queue_(std::move(queue)) {}

  std::optional<Item> next() override {
    if (ctx_->done()) return std::nullopt;
    if (auto frame = queue_->tryTake()) return Item{{std::move(*frame), true}, audioTimes().sendLimit};
    return std::nullopt;
  }

  void sent(const Error& err) override {
    if (err) ctx_->cancel();
  }

 private:
  ContextPtr ctx_;
  frameQueuePtr queue_;
};

}  // namespace

void handleAudio(net::Response& w, net::Request& r) {
  auto accepted = net::acceptWebSocket(w, r, {phoneWsOrigins(), kReadLimit});
  if (!accepted.ok()) return;
  net::WebSocket& ws = *accepted.value;
  if (media::ensureFFmpeg()) {
    ws.closeNow();
    return;
  }
  ContextPtr ctx = Context::withCancel(Context::background());
  const net::CloseOnDone closeOnDone(*ctx, ws);
  audioHub& hub = desktopAudio();
  frameQueuePtr queue = hub.add();
  const std::optional<int> solo = soloIndexParam(r.query("solo"));
  if (solo) soloStart(*solo);

  ws.sendText(audioHello);
  auto outbox = std::make_shared<listenerOutbox>(ctx, queue);
  const auto waker = ws.waker();
  // Subscribed before the outbox is attached, whose first pull then sees every frame offered before.
  queue->subscribe(waker);
  ctx->subscribe(waker);
  ws.attach(outbox);

  // The listener sends nothing that matters; its messages are read only to notice when it leaves. A send
  // that failed or took too long closes the connection, which ends this loop too.
  while (ws.read().ok()) {
  }

  if (solo) soloEnd();
  hub.remove(queue);
  queue->unsubscribe(waker);
  ctx->unsubscribe(waker);
  ctx->cancel();
  ws.closeNow();
}

}  // namespace host
