#pragma once

// The WebSocket over an open Beast stream, plain or TLS: one connection's state and its read and write
// chains. Included by host/net sources only.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "net/beast.h"
#include "net/io_thread.h"
#include "net/ws_forward.h"

namespace host::net::detail {

namespace wsimpl {


using Clock = std::chrono::steady_clock;
using Limit = std::optional<std::chrono::milliseconds>;

inline std::string describe(const beast::error_code& ec) {
  if (ec == websocket::error::closed) return "websocket: closed by peer";
  if (ec == websocket::error::message_too_big) return "websocket: read limited at the message size";
  if (ec == asio::error::operation_aborted) return "websocket: connection closed";
  return "websocket: " + ec.message();
}

template <class Next>
class Connection;

// Starts the write chain when it is idle. Shared with the waitables it is subscribed to, so it may outlive the
// connection; it then does nothing.
template <class Next>
class ChainWaker final : public Waker {
 public:
  explicit ChainWaker(std::weak_ptr<Connection<Next>> owner) : owner_(std::move(owner)) {}
  void wake() override;
  // True while no write is in flight and no wake-up is posted.
  std::atomic<bool> idle{true};

 private:
  std::weak_ptr<Connection<Next>> owner_;
};

// The state and socket work of one WebSocket, all on one I/O thread: the connection's own, or the thread all
// accepted connections share. Writes form one chain there: a write's completion takes the next message
// (waiting sends first, then the attached outbox), so Beast's automatic ping answers and our messages never
// interleave on the wire and no thread hands over a message and waits. Every pending handler holds the
// connection, which ends with the last of them.
template <class Next>
class Connection final : public MessagePort, public std::enable_shared_from_this<Connection<Next>> {
 public:
  using Message = WebSocket::Message;
  using SharedMessage = WebSocket::SharedMessage;
  using Outbox = WebSocket::Outbox;
  using Done = std::function<void(const Error&)>;

  Connection(asio::io_context& ioc, websocket::stream<Next> ws)
      : ioc_(ioc), ws_(std::move(ws)), watchdog_(ioc) {}

  void start() { waker_ = std::make_shared<ChainWaker<Next>>(this->weak_from_this()); }

  Result<Message> read() {
    std::unique_lock lock(inboxMu_);
    if (!readStarted_) {
      readStarted_ = true;
      onIo([](Connection& c) { c.readNext(); });
    }
    inboxCv_.wait(lock, [&] { return !inbox_.empty() || readEnded_; });
    if (inbox_.empty()) return fail<Message>(readErr_);
    Message m = std::move(inbox_.front());
    inbox_.pop_front();
    inboxBytes_ -= m.data.size();
    if (readPaused_ && !inboxFull()) {
      readPaused_ = false;
      onIo([](Connection& c) { c.readNext(); });
    }
    return {std::move(m), {}};
  }

  void takeEarly(std::function<bool(const Message&)> fn) {
    onIo([fn = std::move(fn)](Connection& c) mutable { c.early_ = std::move(fn); });
  }

  void setReadLimit(size_t bytes) {
    onIo([bytes](Connection& c) { c.ws_.read_message_max(bytes); });
  }

  void keepAlive(std::chrono::milliseconds idleLimit) {
    onIo([idleLimit](Connection& c) {
      websocket::stream_base::timeout t{};
      t.handshake_timeout = websocket::stream_base::none();
      t.idle_timeout = idleLimit;
      t.keep_alive_pings = true;
      c.ws_.set_option(t);
    });
  }

  Error send(SharedMessage message, Limit limit) {
    auto done = std::make_shared<std::promise<Error>>();
    auto result = done->get_future();
    sendThen(std::move(message), limit, [done](const Error& err) { done->set_value(err); });
    return result.get();
  }

  void sendThen(SharedMessage message, Limit limit, Done done) override {
    {
      std::lock_guard lock(queueMu_);
      queued_.push_back({{std::move(message), limit}, std::move(done)});
    }
    // A forwarding's send comes from an I/O thread holding no lock; on this connection's own it starts the
    // write at once rather than as a posted handler, each of which costs the loop another poll of its sockets.
    if (onIoThread()) {
      if (waker_->idle.exchange(false)) pull();
    } else {
      waker_->wake();
    }
  }

  void forwardReads(std::shared_ptr<MessageSink> sink) override {
    {
      std::lock_guard lock(inboxMu_);
      readStarted_ = true;  // the chain is the forwarding's now; read() must not start another
    }
    onIo([sink = std::move(sink)](Connection& c) mutable {
      c.sink_ = std::move(sink);
      c.handedOut_ = false;
      c.forwardStep();
    });
  }

  void resumeForwarding() override {
    auto resume = [](Connection& c) {
      c.handedOut_ = false;
      c.forwardStep();
    };
    if (onIoThread()) return resume(*this);  // as for sendThen
    onIo(resume);
  }

  void stopForwarding(const MessageSink* sink) override {
    onIo([sink](Connection& c) {
      if (c.sink_.get() != sink) return;
      c.sink_.reset();
      c.handedOut_ = false;
      c.readAhead();
    });
  }

  void attach(std::shared_ptr<Outbox> outbox) {
    onIo([outbox = std::move(outbox)](Connection& c) mutable { c.outbox_ = std::move(outbox); });
    waker_->wake();
  }

  const std::shared_ptr<ChainWaker<Next>>& waker() const { return waker_; }

  void close(int status, std::string_view reason) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    onIo([done, status, why = std::string(reason)](Connection& c) {
      if (c.closed_) {
        done->set_value();
        return;
      }
      beast::get_lowest_layer(c.ws_).expires_after(std::chrono::seconds(2));
      c.ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(status), why),
                        [done, self = c.shared_from_this()](beast::error_code) { done->set_value(); });
    });
    finished.wait();
    closeNow();
  }

  void closeNow() {
    onIo([](Connection& c) {
      if (c.closed_) return;
      c.closed_ = true;
      c.endReading(Error("websocket: connection closed"), true);
      beast::error_code ec;
      auto& sock = beast::get_lowest_layer(c.ws_).socket();
      sock.shutdown(tcp::socket::shutdown_both, ec);
      sock.close(ec);
      c.watchdog_.cancel();
      c.pull();  // fails the sends still waiting
    });
  }

  asio::io_context& ioc() { return ioc_; }

  // Takes the next message and writes it; with nothing to send the chain goes idle. Runs on the I/O thread.
  void pull() {
    if (writing_) return;  // the write in flight pulls when it completes
    auto next = take();
    if (!next) {
      waker_->idle.store(true);
      // A message queued before the store found the chain busy and posted nothing: look once more.
      std::atomic_thread_fence(std::memory_order_seq_cst);
      next = take();
      if (!next) return;
      waker_->idle.store(false);
    }
    write(std::move(*next));
  }

 private:
  // A message on its way out; done is set for a waiting send, empty for one from the outbox.
  struct Pending {
    Outbox::Item item;
    Done done;
  };

  std::optional<Pending> take() {
    {
      std::lock_guard lock(queueMu_);
      while (!queued_.empty()) {
        Pending p = std::move(queued_.front());
        queued_.pop_front();
        if (!closed_ && !failed_) return p;
        p.done(failed_ ? failed_ : Error("websocket: connection closed"));
      }
    }
    if (closed_ || failed_ || !outbox_) return std::nullopt;
    if (auto item = outbox_->next()) return Pending{std::move(*item), nullptr};
    return std::nullopt;
  }

  void write(Pending p) {
    writing_ = true;
    current_ = std::move(p);
    const Limit limit = current_->item.limit;
    if (limit) {
      writeDeadline_ = Clock::now() + *limit;
      armWatchdog();
    }
    const std::string& data = *current_->item.message.data;
    ws_.binary(current_->item.message.binary);
    // As a server Beast sends the frame header and this shared buffer in one gather write, without copying;
    // a client must mask, which copies into Beast's write buffer.
    ws_.async_write(asio::buffer(data.data(), data.size()),
                    [self = this->shared_from_this()](beast::error_code ec, size_t) { self->written(ec); });
  }

  void written(beast::error_code ec) {
    writing_ = false;
    Pending p = std::move(*current_);
    current_.reset();
    Error err;
    if (ec) {
      err = timedOut_ ? Error("websocket: send timed out") : Error(describe(ec));
      failed_ = err;  // the stream is unusable after a failed write
    }
    if (p.done)
      p.done(err);
    else if (outbox_)
      outbox_->sent(err);
    pull();
  }

  // One timer guards every limited write: armed for the earliest deadline, it re-arms itself for the write in
  // flight when it fires early, instead of being set and cancelled for each message.
  void armWatchdog() {
    if (watchdogArmed_ && watchdogAt_ <= writeDeadline_) return;
    watchdogArmed_ = true;
    watchdogAt_ = writeDeadline_;
    watchdog_.expires_at(watchdogAt_);
    watchdog_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
      if (!ec) self->watchdogFired();  // else cancelled, or moved to an earlier deadline
    });
  }

  void watchdogFired() {
    watchdogArmed_ = false;
    if (closed_ || !writing_ || !current_->item.limit) return;
    if (Clock::now() < writeDeadline_) {
      armWatchdog();
      return;
    }
    timedOut_ = true;
    closed_ = true;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  // Reads run as a chain too, once the first read() asked: each message read goes to the inbox, or to the
  // early taker, and the next read starts, until the inbox holds enough for read() to catch up.
  // While a sink forwards, the chain reads only when the sink has taken everything read before and handed
  // its last message on: one message in flight, however fast the other side drains.
  void readNext() {
    if (closed_) return endReading(Error("websocket: connection closed"));
    reading_ = true;
    ws_.async_read(readBuf_, [self = this->shared_from_this()](beast::error_code ec, size_t) { self->readDone(ec); });
  }

  void readDone(beast::error_code ec) {
    reading_ = false;
    if (ec) return endReading(Error(describe(ec)));
    Message m{beast::buffers_to_string(readBuf_.data()), ws_.got_binary()};
    readBuf_.consume(readBuf_.size());
    if (early_ && early_(m)) return readNext();
    bool more;
    {
      std::lock_guard lock(inboxMu_);
      inboxBytes_ += m.data.size();
      inbox_.push_back(std::move(m));
      more = !inboxFull();
      if (!sink_) readPaused_ = !more;
    }
    if (sink_) return forwardStep();
    inboxCv_.notify_one();
    if (more) readNext();
  }

  // Gives the sink the oldest message read, or the end of reading, or reads the next; on the I/O thread.
  void forwardStep() {
    if (!sink_ || handedOut_) return;
    std::optional<Message> m;
    Error ended;
    {
      std::lock_guard lock(inboxMu_);
      if (!inbox_.empty()) {
        m = std::move(inbox_.front());
        inbox_.pop_front();
        inboxBytes_ -= m->data.size();
      } else if (readEnded_) {
        ended = readErr_;
      } else {
        readPaused_ = false;
      }
    }
    if (m) {
      handedOut_ = true;
      sink_->take({std::make_shared<const std::string>(std::move(m->data)), m->binary});
    } else if (ended) {
      auto sink = std::move(sink_);
      sink->ended(std::move(ended));
    } else if (!reading_) {
      readNext();
    }
  }

  // Back to reading ahead for read() after a forwarding, as far as the inbox has room.
  void readAhead() {
    if (reading_) return;
    bool more;
    {
      std::lock_guard lock(inboxMu_);
      if (readEnded_) return;
      more = !inboxFull();
      readPaused_ = !more;
    }
    if (more) readNext();
  }

  bool onIoThread() const { return ioc_.get_executor().running_in_this_thread(); }

  // Runs fn on the I/O thread, the connection kept alive until then.
  template <class Fn>
  void onIo(Fn fn) {
    asio::post(ioc_, [self = this->shared_from_this(), fn = std::move(fn)]() mutable { fn(*self); });
  }

  // Reading failed or the connection was closed: read() gives err from now on, at once when dropUnread.
  void endReading(Error err, bool dropUnread = false) {
    {
      std::lock_guard lock(inboxMu_);
      if (dropUnread) {
        inbox_.clear();
        inboxBytes_ = 0;
      }
      if (readEnded_) return;
      readEnded_ = true;
      readErr_ = std::move(err);
    }
    inboxCv_.notify_all();
    forwardStep();
  }

  bool inboxFull() const { return inbox_.size() >= 16 || inboxBytes_ >= 262144; }

  asio::io_context& ioc_;
  websocket::stream<Next> ws_;
  asio::steady_timer watchdog_;
  std::shared_ptr<ChainWaker<Next>> waker_;
  beast::flat_buffer readBuf_;

  std::mutex queueMu_;
  std::deque<Pending> queued_;  // waiting sends, in order

  std::mutex inboxMu_;
  std::condition_variable inboxCv_;
  std::deque<Message> inbox_;  // read, not yet taken by read()
  size_t inboxBytes_ = 0;
  bool readStarted_ = false;
  bool readPaused_ = false;  // the inbox was full: read() starts the next read
  bool readEnded_ = false;
  Error readErr_;

  // Touched only on the I/O thread.
  std::shared_ptr<Outbox> outbox_;
  std::function<bool(const Message&)> early_;
  std::shared_ptr<MessageSink> sink_;  // while forwarding
  bool handedOut_ = false;  // the sink has not yet handed its last message on
  bool reading_ = false;
  std::optional<Pending> current_;
  bool writing_ = false;
  bool closed_ = false;
  bool timedOut_ = false;
  Error failed_;
  Clock::time_point writeDeadline_{};
  bool watchdogArmed_ = false;
  Clock::time_point watchdogAt_{};
};

template <class Next>
void ChainWaker<Next>::wake() {
  if (!idle.exchange(false)) return;
  if (auto owner = owner_.lock()) asio::post(owner->ioc(), [owner] { owner->pull(); });
}

// The WebSocket handed out: the connection, and the I/O thread it runs on when it is a dialled one.
template <class Next>
class AsioWebSocket final : public WebSocket, public Forwardable {
 public:
  AsioWebSocket(std::shared_ptr<IoThread> io, websocket::stream<Next> ws, std::shared_ptr<void> keepAlive)
      : keepAlive_(std::move(keepAlive)), io_(std::move(io)) {
    // An accepted connection runs on the context its socket was made on.
    asio::io_context& ioc =
        io_ ? io_->ioc()
            : static_cast<asio::io_context&>(
                  asio::query(beast::get_lowest_layer(ws).get_executor(), asio::execution::context));
    conn_ = std::make_shared<Connection<Next>>(ioc, std::move(ws));
    conn_->start();
  }

  ~AsioWebSocket() override {
    conn_->closeNow();
    conn_.reset();  // its last handler ends it, before the I/O thread's last owner lets the thread go
  }

  Result<Message> read() override { return conn_->read(); }

  void setReadLimit(size_t bytes) override { conn_->setReadLimit(bytes); }
  void keepAlive(std::chrono::milliseconds idleLimit) override { conn_->keepAlive(idleLimit); }
  void takeEarly(std::function<bool(const Message&)> fn) override { conn_->takeEarly(std::move(fn)); }

  Error send(SharedMessage message, Limit limit) override { return conn_->send(std::move(message), limit); }

  void attach(std::shared_ptr<Outbox> outbox) override { conn_->attach(std::move(outbox)); }
  std::shared_ptr<Waker> waker() override { return conn_->waker(); }
  std::weak_ptr<MessagePort> messagePort() const override { return conn_; }
  std::shared_ptr<IoThread> ioThread() const override { return io_; }
  asio::io_context& ioContext() const override { return conn_->ioc(); }

  void close(int status, std::string_view reason) override { conn_->close(status, reason); }
  void closeNow() override { conn_->closeNow(); }

  // The connection itself, which lives on while its I/O is pending.
  std::weak_ptr<Connection<Next>> connection() const { return conn_; }

 private:
  // In this order, so they go in reverse: the connection, then its thread (the last owner waits there for its
  // handlers), then what the stream needed beside it (a TLS context).
  std::shared_ptr<void> keepAlive_;
  std::shared_ptr<IoThread> io_;
  std::shared_ptr<Connection<Next>> conn_;
};

}  // namespace wsimpl

// Wraps an open WebSocket stream whose sockets belong to io's io_context; without io, they belong to
// serverIo(). keepAlive lives as long as the stream (a TLS context).
template <class Next>
WebSocketPtr makeWebSocket(std::shared_ptr<IoThread> io, websocket::stream<Next> ws,
                           std::shared_ptr<void> keepAlive = {}) {
  return std::make_unique<wsimpl::AsioWebSocket<Next>>(std::move(io), std::move(ws), std::move(keepAlive));
}

}  // namespace host::net::detail
