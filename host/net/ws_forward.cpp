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
         std::optional<std::chrono::milliseconds> limit)
      : from_(std::move(from)), to_(std::move(to)), limit_(limit) {}

  std::future<Error> result() { return result_.get_future(); }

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
    result_.set_value(std::move(err));
  }

  std::weak_ptr<MessagePort> from_, to_;
  std::optional<std::chrono::milliseconds> limit_;
  std::atomic<bool> finished_{false};
  std::promise<Error> result_;
};

}  // namespace

Error forwardMessages(const std::weak_ptr<MessagePort>& from, const std::weak_ptr<MessagePort>& to,
                      std::optional<std::chrono::milliseconds> limit) {
  auto way = std::make_shared<OneWay>(from, to, limit);
  auto result = way->result();
  auto port = from.lock();
  if (!port) return Error("websocket: connection closed");
  port->forwardReads(way);
  port.reset();
  return result.get();
}

}  // namespace host::net::detail
