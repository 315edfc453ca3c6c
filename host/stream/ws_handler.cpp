#include "stream/ws_handler.h"

#include <set>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/json.h"
#include "base/log.h"
#include "base/task.h"
#include "core/foreground.h"
#include "core/registry.h"
#include "core/ws_origins.h"
#include "net/websocket.h"
#include "net/ws_close_on_done.h"
#include "relay/phones.h"
#include "stream/control_msgs.h"
#include "stream/ime.h"
#include "stream/session.h"
#include "stream/timing.h"
#include "stream/ws_message.h"

namespace host {

namespace {

constexpr const char* videoEndMsg = R"({"t":"err","msg":"video"})";

// What the viewer's connection sends once the greeting is out: texts before video, then the end-of-video
// message once the session closed. The connection pulls from it on its I/O thread whenever its writes
// fall idle; the queues, the session's closing and the context wake it.
class viewerOutbox final : public net::WebSocket::Outbox {
 public:
  viewerOutbox(ContextPtr ctx, sessionPtr s, viewerPtr v) : ctx_(std::move(ctx)), s_(std::move(s)), v_(std::move(v)) {}

  std::optional<Item> next() override {
    if (ctx_->done() || ending_) return std::nullopt;
    if (s_->closed.isSet()) {
      ending_ = true;
      return Item{{endMessage(), false}, std::nullopt};
    }
    if (auto text = v_->text.tryTake()) return Item{{std::make_shared<const std::string>(std::move(*text)), false}, {}};
    if (auto msg = v_->out.tryTake()) return Item{{std::move(*msg), true}, streamTimes().viewerSendLimit};
    return std::nullopt;
  }

  // A failed send, or the end-of-video message sent, ends the connection.
  void sent(const Error& err) override {
    if (err || ending_) ctx_->cancel();
  }

  std::vector<Waitable*> sources() { return {ctx_.get(), &s_->closed, &v_->text, &v_->out}; }

 private:
  static std::shared_ptr<const std::string> endMessage() {
    static const auto msg = std::make_shared<const std::string>(videoEndMsg);
    return msg;
  }

  ContextPtr ctx_;
  sessionPtr s_;
  viewerPtr v_;
  bool ending_ = false;  // I/O thread only
};

// The one-time keyboard state for a new viewer: asked from the device, else what the session knows.
void sendInitialIME(const sessionPtr& s, const viewerPtr& v) {
  imeState ime = queryIME(s->serial());
  std::string pkg;
  bool on;
  if (ime.ok) {
    on = ime.on;
    fgPkgState fg = queryFgPkg(s->serial());
    if (fg.ok) pkg = fg.pkg;
  } else {
    std::lock_guard lock(s->mu);
    on = s->imeOn;
    pkg = s->fgPkg;
  }
  v->text.offer(imeMessage(on, pkg));
}

// The own session first, then the sessions of the further devices in "ids" (started when needed).
std::vector<sessionPtr> resolveTargets(const sessionPtr& own, const std::vector<int>& ids) {
  std::vector<sessionPtr> targets{own};
  for (int index : ids) {
    if (index == own->index()) continue;
    auto dev = getDev(index);
    if (!dev) continue;
    auto s = getSessionOpt(*dev, false);
    if (s.ok()) targets.push_back(s.value);
  }
  return targets;
}

bool actsOnDevices(const std::string& type) {
  return type == "d" || type == "m" || type == "u" || type == "key" || type == "text" || type == "clip_set";
}

bool passesViewOnly(const std::string& type) {
  return type == "a" || type == "kf" || type == "ping" || type == "q";
}

}  // namespace

void handleWS(net::Response& w, net::Request& r) {
  auto dev = getDev(deviceIndexParam(r.query("i")));
  if (!dev) {
    net::replyText(w, 404, "404 page not found");
    return;
  }
  auto accepted = net::acceptWebSocket(w, r, {phoneWsOrigins(), 65536});
  if (!accepted.ok()) return;
  net::WebSocket& ws = *accepted.value;
  ContextPtr ctx = Context::withCancel(Context::background());
  const net::CloseOnDone closeOnDone(*ctx, ws);
  const std::string token = r.query("k");

  sessionPtr s;
  viewerPtr v;
  // A session whose idle end began just after the lookup refuses the viewer; the second lookup finds or
  // starts the device's next session.
  for (int attempt = 0; attempt < 2 && !v; ++attempt) {
    auto opened = getSessionOpt(*dev, true);
    if (!opened.ok()) {
      logf("開工作階段失敗: {}", opened.err.text());
      ws.sendText(R"({"t":"hello","video":false,"err":")" + jsonEsc(opened.err.text()) + "\"}");
      ctx->cancel();
      return;
    }
    s = opened.value;
    v = s->addViewer();
  }
  if (!v) {
    ws.sendText(videoEndMsg);
    ctx->cancel();
    return;
  }
  // Acknowledgements come with every video message: they are taken on the connection's I/O thread, without
  // a hand-over to this one, whatever devices they name. Any other message comes to the loop below.
  ws.takeEarly([s, v](const net::WebSocket::Message& in) {
    if (in.binary) return true;  // ignored
    if (auto n = readPlainAck(in.data)) {
      std::lock_guard lock(s->mu);
      v->takeAck(*n);
      return true;
    }
    auto m = decodeWsMessage(in.data);
    if (!m) return true;  // ignored
    if (m->t != "a") return false;
    std::lock_guard lock(s->mu);
    v->takeAck(m->n);
    return true;
  });

  std::string hello;
  {
    std::lock_guard lock(s->mu);
    hello = R"({"t":"hello","video":true,"inj":true,"sw":)" + std::to_string(s->w) + R"(,"sh":)" +
            std::to_string(s->h) + R"(,"pkg":)" + jsonWrite(Json(s->fgPkg)) + "}";
  }
  ws.sendText(hello);
  startTask("ime-hello", [s, v] { sendInitialIME(s, v); });
  auto outbox = std::make_shared<viewerOutbox>(ctx, s, v);
  const auto waker = ws.waker();
  // Subscribed before the outbox is attached, whose first pull then sees everything offered before.
  for (Waitable* source : outbox->sources()) source->subscribe(waker);
  ws.attach(outbox);

  std::set<std::int64_t> down;
  while (true) {
    auto in = ws.read();
    if (!in.ok()) break;
    if (in.value.binary) continue;
    auto m = decodeWsMessage(in.value.data);
    if (!m) continue;
    if (!passesViewOnly(m->t) && viewOnly(token)) continue;
    const std::string& t = m->t;
    // Only input reaches the further devices; resolving them may start their sessions, which takes a while.
    std::vector<sessionPtr> targets;
    if (actsOnDevices(t)) targets = resolveTargets(s, m->ids);
    if (t == "d" || t == "m" || t == "u") {
      int action = t == "d" ? 0 : t == "u" ? 1 : 2;
      for (const auto& target : targets) target->touch(action, m->p, m->x, m->y);
      if (t == "d") down.insert(m->p);
      if (t == "u") down.erase(m->p);
    } else if (t == "a") {
      std::lock_guard lock(s->mu);
      v->takeAck(m->n);
    } else if (t == "kf") {
      {
        std::lock_guard lock(s->mu);
        v->needKey = true;
      }
      s->requestKeyFrame();
    } else if (t == "key") {
      if (auto code = keyCodeFor(m->k))
        for (const auto& target : targets) target->key(*code);
    } else if (t == "ping") {
      ws.sendText(R"({"t":"pong"})");
    } else if (t == "text") {
      for (const auto& target : targets) target->text(m->text);
    } else if (t == "clip_get") {
      s->ctrl(getClipboardMsg());
    } else if (t == "clip_set") {
      for (const auto& target : targets) target->setClipboard(m->text, m->k == "paste");
    }
  }

  for (std::int64_t pointer : down) s->touch(1, pointer, 0, 0);
  s->removeViewer(v);
  for (Waitable* source : outbox->sources()) source->unsubscribe(waker);
  ws.closeNow();
  ctx->cancel();
}

}  // namespace host
