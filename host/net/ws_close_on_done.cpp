#include "net/ws_close_on_done.h"

namespace host::net {

CloseOnDone::CloseOnDone(Context& ctx, WebSocket& ws) : ctx_(ctx), target_(std::make_shared<Target>()) {
  target_->ws = &ws;
  id_ = ctx.onDone([target = target_] {
    std::lock_guard lock(target->mu);
    if (target->ws) target->ws->closeNow();
  });
}

CloseOnDone::~CloseOnDone() {
  ctx_.removeOnDone(id_);
  std::lock_guard lock(target_->mu);
  target_->ws = nullptr;
}

}  // namespace host::net
