#include "net/win32/winhttp_websocket.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace host::net::detail {

namespace {

using Clock = std::chrono::steady_clock;
using Limit = std::optional<std::chrono::milliseconds>;
using Message = WebSocket::Message;
using SharedMessage = WebSocket::SharedMessage;
using Outbox = WebSocket::Outbox;

constexpr size_t kDefaultReadLimit = 16u << 20;  // as a Beast stream's
constexpr size_t kReceivePiece = 64 * 1024;
// How long calls in flight on a closed socket are waited for before their threads leave them to WinHTTP.
constexpr auto kGrace = std::chrono::seconds(5);
// A closing handshake waits this long for the peer's answer.
constexpr auto kCloseWait = std::chrono::seconds(2);

// The state of one connection and the work of its two threads: the reader receives whole messages ahead of
// read() into a bounded inbox, the writer sends queued messages (then the outbox's) one at a time, since
// WinHTTP takes one send and one receive in flight per socket. Both wait for their call's notification.
class Connection final {
 public:
  Connection(HINTERNET socket, std::shared_ptr<WinHttpEvents> events) : socket_(socket), events_(std::move(events)) {}

  Result<Message> read() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !inbox_.empty() || readEnded_; });
    if (inbox_.empty()) return fail<Message>(readErr_);
    Message m = std::move(inbox_.front());
    inbox_.pop_front();
    inboxBytes_ -= m.data.size();
    cv_.notify_all();  // the reader may go on
    return {std::move(m), {}};
  }

  void setReadLimit(size_t bytes) { readLimit_.store(bytes); }

  void takeEarly(std::function<bool(const Message&)> fn) {
    std::lock_guard lock(mu_);
    early_ = std::make_shared<std::function<bool(const Message&)>>(std::move(fn));
  }

  Error send(SharedMessage message, Limit limit) { return queue({{std::move(message), limit}, nullptr, {}}); }

  void attach(std::shared_ptr<Outbox> outbox) {
    {
      std::lock_guard lock(mu_);
      outbox_ = std::move(outbox);
      pollOutbox_ = true;
    }
    cv_.notify_all();
  }

  void wake() {
    {
      std::lock_guard lock(mu_);
      pollOutbox_ = true;
    }
    cv_.notify_all();
  }

  // Sends the closing frame after what is queued, then lets the reader drain until the peer's answer.
  void close(int status, std::string_view reason) {
    const auto deadline = Clock::now() + kCloseWait;
    {
      std::lock_guard lock(mu_);
      discard_ = true;
      inbox_.clear();
      inboxBytes_ = 0;
    }
    cv_.notify_all();
    CloseFrame frame{static_cast<USHORT>(status), std::string(reason.substr(0, WINHTTP_WEB_SOCKET_MAX_CLOSE_REASON_LENGTH))};
    auto done = std::make_shared<std::promise<Error>>();
    auto sent = done->get_future();
    if (!enqueue({{}, done, std::move(frame)}) && sent.wait_until(deadline) == std::future_status::ready &&
        !sent.get()) {
      std::unique_lock lock(mu_);
      cv_.wait_until(lock, deadline, [&] { return readEnded_; });
    }
    closeNow();
  }

  void closeNow() {
    end(Error("websocket: connection closed"), true, Error("websocket: connection closed"));
  }

  void readLoop() {
    for (;;) {
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return readEnded_ || discard_ || !inboxFull(); });
        if (readEnded_) return;
      }
      const size_t limit = readLimit_.load();
      // One byte past the limit is enough to know a message is too long.
      const DWORD want = static_cast<DWORD>(std::min<size_t>(piece_.size(), limit - std::min(limit, incoming_.size()) + 1));
      events_->arm(WinHttpEvents::Receive);
      DWORD err = onSocket([&](HINTERNET s) {
        return WinHttpWebSocketReceive(s, piece_.data(), want, &receivedBytes_, &receivedType_);
      });
      if (err) return end(readFailure(err), false, readFailure(err));
      auto c = events_->wait(WinHttpEvents::Receive, std::nullopt);
      if (!c) return;  // the socket was closed; piece_ stays WinHTTP's until it is done with it
      if (c->error) return end(readFailure(c->error), false, readFailure(c->error));
      incoming_.append(piece_.data(), std::min<DWORD>(c->bytes, want));
      if (c->type == WINHTTP_WEB_SOCKET_CLOSE_BUFFER_TYPE)
        return end(Error("websocket: closed by peer"), false, Error("websocket: closed by peer"));
      if (incoming_.size() > limit)
        return end(Error("websocket: read limited at the message size"), false, Error("websocket: connection closed"));
      if (c->type == WINHTTP_WEB_SOCKET_BINARY_MESSAGE_BUFFER_TYPE ||
          c->type == WINHTTP_WEB_SOCKET_UTF8_MESSAGE_BUFFER_TYPE) {
        Message m{std::move(incoming_), c->type == WINHTTP_WEB_SOCKET_BINARY_MESSAGE_BUFFER_TYPE};
        incoming_.clear();
        deliver(std::move(m));
      }
    }
  }

  void writeLoop() {
    while (auto p = nextToWrite()) {
      Error err = write(*p);
      if (p->done)
        p->done->set_value(err);
      else
        p->from->sent(err);
    }
  }

 private:
  struct CloseFrame {
    USHORT status = 1000;
    std::string reason;
  };
  // A message or a closing frame on its way out: with done for a waiting send, with from for the outbox's.
  struct Pending {
    Outbox::Item item;
    std::shared_ptr<std::promise<Error>> done;
    std::optional<CloseFrame> close;
    std::shared_ptr<Outbox> from;
  };

  Error queue(Pending p) {
    p.done = std::make_shared<std::promise<Error>>();
    auto result = p.done->get_future();
    if (Error err = enqueue(std::move(p))) return err;
    return result.get();
  }

  // Hands p to the writer; the error instead once the connection ended (the writer may be gone).
  Error enqueue(Pending p) {
    {
      std::lock_guard lock(mu_);
      if (ended_) return sendErr_;
      queued_.push_back(std::move(p));
    }
    cv_.notify_all();
    return Error();
  }

  // The next thing to write: waiting sends first, then the outbox; nothing once the connection ended.
  std::optional<Pending> nextToWrite() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (!queued_.empty()) {
        Pending p = std::move(queued_.front());
        queued_.pop_front();
        if (!ended_) return p;
        Error err = sendErr_;
        lock.unlock();
        p.done->set_value(err);
        lock.lock();
        continue;
      }
      if (ended_) return std::nullopt;
      if (outbox_ && pollOutbox_) {
        pollOutbox_ = false;  // a wake-up during next() sets it again
        auto outbox = outbox_;
        lock.unlock();
        auto item = outbox->next();
        lock.lock();
        if (item) return Pending{std::move(*item), nullptr, {}, std::move(outbox)};
        continue;
      }
      cv_.wait(lock);
    }
  }

  Error write(Pending& p) {
    const bool closing = p.close.has_value();
    std::optional<Clock::time_point> deadline;
    if (p.item.limit) deadline = Clock::now() + *p.item.limit;
    events_->arm(WinHttpEvents::Send);
    DWORD err;
    if (closing) {
      err = onSocket([&](HINTERNET s) {
        return WinHttpWebSocketShutdown(s, p.close->status, p.close->reason.empty() ? nullptr : p.close->reason.data(),
                                        static_cast<DWORD>(p.close->reason.size()));
      });
    } else {
      sending_ = p.item.message.data;  // WinHTTP reads it until it reports
      const std::string& data = *sending_;
      err = onSocket([&](HINTERNET s) {
        return WinHttpWebSocketSend(s,
                                    p.item.message.binary ? WINHTTP_WEB_SOCKET_BINARY_MESSAGE_BUFFER_TYPE
                                                          : WINHTTP_WEB_SOCKET_UTF8_MESSAGE_BUFFER_TYPE,
                                    const_cast<char*>(data.data()), static_cast<DWORD>(data.size()));
      });
    }
    if (err) return failWrite(err);
    auto c = events_->wait(WinHttpEvents::Send, deadline);
    if (!c && deadline && Clock::now() >= *deadline) {
      end(Error("websocket: connection closed"), false, Error("websocket: send timed out"));
      return Error("websocket: send timed out");
    }
    if (!c) {
      std::lock_guard lock(mu_);
      return sendErr_;
    }
    if (c->error) return failWrite(c->error);
    {
      std::lock_guard lock(mu_);
      pollOutbox_ = true;  // wake-ups while this write was in flight were not kept
    }
    return Error();
  }

  // A failed send leaves the socket unusable: the connection ends.
  Error failWrite(DWORD code) {
    {
      std::lock_guard lock(mu_);
      if (ended_) return sendErr_;
    }
    Error err("websocket: " + winHttpFailure("write", code));
    end(Error("websocket: connection closed"), false, err);
    return err;
  }

  Error readFailure(DWORD code) { return Error("websocket: " + winHttpFailure("read", code)); }

  void deliver(Message m) {
    std::shared_ptr<std::function<bool(const Message&)>> early;
    {
      std::lock_guard lock(mu_);
      early = early_;
    }
    if (early && (*early)(m)) return;
    {
      std::lock_guard lock(mu_);
      if (discard_) return;
      inboxBytes_ += m.data.size();
      inbox_.push_back(std::move(m));
    }
    cv_.notify_all();
  }

  // Ends the connection once: reads give readErr (at once when dropUnread), sends sendErr; the socket closes.
  void end(Error readErr, bool dropUnread, Error sendErr) {
    {
      std::lock_guard lock(mu_);
      if (dropUnread) {
        inbox_.clear();
        inboxBytes_ = 0;
      }
      if (!readEnded_) {
        readEnded_ = true;
        readErr_ = std::move(readErr);
      }
      if (!ended_) {
        ended_ = true;
        sendErr_ = std::move(sendErr);
      }
    }
    cv_.notify_all();
    {
      std::unique_lock lock(handleMu_);
      if (!socketOpen_) return;
      socketOpen_ = false;
    }
    // Cancels the calls in flight; their notifications, then the handle's closing one, follow.
    WinHttpCloseHandle(socket_);
    events_->stopWaiting(kGrace);
  }

  // Starts a call on the socket unless it was closed; the handle cannot close while the call starts.
  template <class Call>
  DWORD onSocket(Call call) {
    std::shared_lock lock(handleMu_);
    if (!socketOpen_) return ERROR_WINHTTP_OPERATION_CANCELLED;
    return call(socket_);
  }

  bool inboxFull() const { return inbox_.size() >= 16 || inboxBytes_ >= 262144; }

  const HINTERNET socket_;
  const std::shared_ptr<WinHttpEvents> events_;
  std::shared_mutex handleMu_;
  bool socketOpen_ = true;
  std::atomic<size_t> readLimit_{kDefaultReadLimit};

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Message> inbox_;  // read, not yet taken by read()
  size_t inboxBytes_ = 0;
  bool readEnded_ = false;
  Error readErr_;
  bool discard_ = false;  // closing: what still arrives is dropped
  std::shared_ptr<std::function<bool(const Message&)>> early_;
  std::deque<Pending> queued_;  // waiting sends, in order
  std::shared_ptr<Outbox> outbox_;
  bool pollOutbox_ = false;
  bool ended_ = false;
  Error sendErr_;

  // Touched by the reader thread, or the writer thread, only.
  std::vector<char> piece_ = std::vector<char>(kReceivePiece);  // what one receive fills
  std::string incoming_;  // the message being received
  DWORD receivedBytes_ = 0;
  WINHTTP_WEB_SOCKET_BUFFER_TYPE receivedType_{};
  std::shared_ptr<const std::string> sending_;
};

// Wakes the writer; it may outlive the connection and then does nothing.
class WriterWaker final : public Waker {
 public:
  explicit WriterWaker(std::weak_ptr<Connection> owner) : owner_(std::move(owner)) {}
  void wake() override {
    if (auto c = owner_.lock()) c->wake();
  }

 private:
  std::weak_ptr<Connection> owner_;
};

class WinHttpWebSocket final : public WebSocket {
 public:
  explicit WinHttpWebSocket(WinHttpSocketHandles h)
      : session_(std::move(h.session)),
        connect_(std::move(h.connect)),
        conn_(std::make_shared<Connection>(h.socket, h.events)),
        waker_(std::make_shared<WriterWaker>(conn_)) {
    // Buffers of calls in flight stay valid until WinHTTP is done with the socket.
    h.events->keepAlso(conn_);
    writer_ = std::thread([c = conn_] { c->writeLoop(); });
  }

  ~WinHttpWebSocket() override {
    conn_->closeNow();
    writer_.join();
    if (reader_.joinable()) reader_.join();
  }

  Result<Message> read() override {
    startReading();
    return conn_->read();
  }

  void setReadLimit(size_t bytes) override { conn_->setReadLimit(bytes); }
  void takeEarly(std::function<bool(const Message&)> fn) override { conn_->takeEarly(std::move(fn)); }

  Error send(SharedMessage message, Limit limit) override { return conn_->send(std::move(message), limit); }

  void attach(std::shared_ptr<Outbox> outbox) override { conn_->attach(std::move(outbox)); }
  std::shared_ptr<Waker> waker() override { return waker_; }

  void close(int status, std::string_view reason) override {
    startReading();  // the peer's answer arrives as a read
    conn_->close(status, reason);
  }
  void closeNow() override { conn_->closeNow(); }

 private:
  // Reading starts with the first read(), so a read limit set after dialling applies to every message.
  void startReading() {
    std::call_once(readerStarted_, [this] { reader_ = std::thread([c = conn_] { c->readLoop(); }); });
  }

  WinHttpHandle session_, connect_;  // closed after the socket
  std::shared_ptr<Connection> conn_;
  std::shared_ptr<WriterWaker> waker_;
  std::thread writer_, reader_;
  std::once_flag readerStarted_;
};

}  // namespace

WebSocketPtr makeWinHttpWebSocket(WinHttpSocketHandles handles) {
  return std::make_unique<WinHttpWebSocket>(std::move(handles));
}

}  // namespace host::net::detail
