#include "desktop/desk_handler.h"

#include <memory>
#include <vector>

#include "base/queue.h"
#include "base/task.h"
#include "desktop/desk_input_dispatch.h"
#include "desktop/desk_replies.h"
#include "desktop/desk_rtc.h"
#include "desktop/desk_session.h"
#include "desktop/desk_times.h"
#include "desktop/desk_writer.h"
#include "core/ws_origins.h"
#include "desktop/capture_quality.h"
#include "desktop/clipboard.h"
#include "desktop/encoder_pick.h"
#include "game/go_target.h"
#include "media/ffmpeg_tool.h"
#include "relay/phones.h"

namespace host::desktop {

namespace {

constexpr size_t kReadLimit = 65536;
constexpr size_t kInboxSize = 64;

using textQueue = BoundedQueue<std::string>;

// Starts or joins the capture on a task of its own, sending progress while the media tool is provided. The
// result is awaited even when the phone has left, so that a capture started for it is registered and later
// stopped by the idle rule.
deskRes attachCapture(net::WebSocket& ws, const std::string& win) {
  auto result = std::make_shared<BoundedQueue<deskRes>>(1);
  Error started = startTask("desk-start", [result, win] { result->offer(getDesk(win)); });
  if (started) return {nullptr, started};
  while (true) {
    if (auto res = result->takeFor(deskTimes().prepTick)) return *res;
    media::FFPrep prep = media::ffPrep();
    if (prep.needed) ws.sendText(deskPrepMsg(prep.pct));
  }
}

// Hands the phone's text messages to the message loop, waiting for room; binary ones are ignored.
void readInto(net::WebSocket& ws, const ContextPtr& ctx, textQueue& inbox) {
  while (true) {
    auto in = ws.read();
    if (!in.ok()) return;
    if (in.value.binary) continue;
    while (!inbox.offer(in.value.data))
      if (ctx->waitFor(std::chrono::milliseconds(10))) return;
  }
}

// The requests that are neither input nor clipboard writes.
void answer(const deskMessage& m, net::WebSocket& ws, deskSession& s, const viewerPtr& v, const std::string& win) {
  const std::string& t = m.t;
  if (t == "a") {
    s.ack(v, m.n);
  } else if (t == "kf") {
    s.wantKey(v);
  } else if (t == "ping") {
    ws.sendText(deskPong);
  } else if (t == "q") {
    if (setDeskQ(m.n == 1)) s.stopIntent();
  } else if (t == "swenc") {
    if (forceSoftwareEncoder("手機回報畫面解不出來", false)) s.stopIntent();
  } else if (t == "clip_get") {
    ws.sendText(deskClipMsg(getWinClipboard()));
  } else if (t == "gotarget") {
    std::string result = game::goTarget(win);
    if (!result.empty()) ws.sendText(deskToastMsg(result));
  }
  // Anything else is ignored.
}

}  // namespace

void handleDesk(net::Response& w, net::Request& r) {
  auto accepted = net::acceptWebSocket(w, r, {phoneWsOrigins(), kReadLimit});
  if (!accepted.ok()) return;
  // Shared with the reader and writer tasks, which this handler waits for before it returns.
  std::shared_ptr<net::WebSocket> ws = std::move(accepted.value);
  ContextPtr ctx = Context::withCancel(Context::background());
  ctx->onDone([ws] { ws->closeNow(); });
  const std::string win = r.query("win");
  const std::string token = r.query("k");

  deskRes res = attachCapture(*ws, win);
  if (res.err) {
    ws->sendText(deskFailedHelloMsg(res.err.text()));
    ws->closeNow();
    ctx->cancel();
    return;
  }
  deskSessionPtr s = res.s;
  viewerPtr v = newDeskViewer();
  s->addViewer(v);
  ws->sendText(deskHelloMsg(s->w(), s->h()));

  auto inbox = std::make_shared<textQueue>(kInboxSize);
  auto writerDone = std::make_shared<Signal>(), readerDone = std::make_shared<Signal>();
  Error err = startTask("desk-write", [job = deskWriterJob{*ws, ctx, s, v, token}, ws, writerDone] {
    runDeskWriter(job);
    writerDone->set();
  });
  if (err) {
    ctx->cancel();
    writerDone->set();
  }
  err = startTask("desk-read", [ws, ctx, inbox, readerDone] {
    readInto(*ws, ctx, *inbox);
    ctx->cancel();
    readerDone->set();
  });
  if (err) {
    ctx->cancel();
    readerDone->set();
  }

  {
    deskInput input(win, token);
    deskRtc rtc(s, v);
    // Requests come from the WebSocket and, once negotiated, from the WebRTC peer's data channels alike.
    while (true) {
      auto fromPeer = rtc.incoming();
      std::vector<Waitable*> sources{ctx.get(), inbox.get()};
      if (fromPeer) sources.push_back(fromPeer.get());
      int ready = waitFirst(sources);
      if (ready <= 0) break;
      auto text = (ready == 1 ? inbox : fromPeer)->tryTake();
      if (!text) continue;
      auto m = decodeDeskMessage(*text);
      if (!m) continue;
      if (!viewOnlyAllows(m->t) && viewOnly(token)) continue;
      if (m->t == "rtc-offer") {
        if (auto reply = rtc.offer(m->sdp)) ws->sendText(*reply);
      } else if (!input.apply(*m)) {
        answer(*m, *ws, *s, v, win);
      }
    }
    rtc.end();
  }  // held keys released here

  s->leave(v);
  ws->closeNow();
  ctx->cancel();
  writerDone->wait();
  readerDone->wait();
}

}  // namespace host::desktop
