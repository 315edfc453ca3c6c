#include "net/ws_forward.h"

#include <atomic>
#include <future>

namespace host::net::detail {

namespace {

// One direction: the message taken from `from` is queued on `to`, and `from` reads on once it went out.
// Holds the ports weakly: a connection must end with its own I/O, not on another connection's thread.
class OneWay final : public MessageSink, public std::enable_shared_from_this<OneWay> {
 public:
  OneWay(std::weak_ptr<MessagePort> from, std::weak_ptr<MessagePort> to,
         std::optional<std::chrono::milliseconds> limit, std::function<void(Error)> done)
      : from_(std::move(from)), to_(std::move(to)), limit_(limit), done_(std::move(done)) {}

  void take(WebSocket::SharedMessage message) override {
    auto to = to_.lock();
    if (!to) return finish(Error("websocket: connection closed"));
    to->sendThen(std::move(message), limit_, [self = shared_from_this()](const Error& err) {
      if (err) return self->finish(err);
      if (auto from = self->from_.lock()) from->resumeForwarding();
    });
  }

  void ended(Error err) override { finish(std::move(err)); }

 private:
  void finish(Error err) {
    if (finished_.exchange(true)) return;
    if (auto from = from_.lock()) from->stopForwarding(this);
    auto done = std::move(done_);
    done(std::move(err));
  }

  std::weak_ptr<MessagePort> from_, to_;
  std::optional<std::chrono::milliseconds> limit_;
  std::atomic<bool> finished_{false};
  std::function<void(Error)> done_;
};

}  // namespace

void forwardMessagesThen(const std::weak_ptr<MessagePort>& from, const std::weak_ptr<MessagePort>& to,
                         std::optional<std::chrono::milliseconds> limit, std::function<void(Error)> done) {
  auto port = from.lock();
  if (!port) return done(Error("websocket: connection closed"));
  port->forwardReads(std::make_shared<OneWay>(from, to, limit, std::move(done)));
}

Error forwardMessages(const std::weak_ptr<MessagePort>& from, const std::weak_ptr<MessagePort>& to,
                      std::optional<std::chrono::milliseconds> limit) {
  auto result = std::make_shared<std::promise<Error>>();
  auto ended = result->get_future();
  forwardMessagesThen(from, to, limit, [result](Error err) { result->set_value(std::move(err)); });
  return ended.get();
}

}  // namespace host::net::detail
