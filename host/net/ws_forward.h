#pragma once

// Forwarding messages between two connections on their I/O threads, without a thread that waits for each
// read and each send. Included by host/net sources only.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "base/error.h"
#include "net/websocket.h"

namespace host::net::detail {

// Where a connection hands the messages it reads while it forwards; called on that connection's I/O thread.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // One message; the connection reads no further until resumeForwarding().
  virtual void take(WebSocket::SharedMessage message) = 0;
  // Reading ended with err, after every message read before was taken. Called once, the last call.
  virtual void ended(Error err) = 0;
};

// A connection's side of a forwarding, whatever its stream. Every call may come from any thread.
class MessagePort {
 public:
  virtual ~MessagePort() = default;
  // From now on the messages read (those an early taker leaves, and first any already read) go to sink, one
  // at a time; nothing else may read meanwhile.
  virtual void forwardReads(std::shared_ptr<MessageSink> sink) = 0;
  // The sink is done with the message it took last: read the next.
  virtual void resumeForwarding() = 0;
  // Reads go to the connection's own reader again, unless a later forwarding replaced sink.
  virtual void stopForwarding(const MessageSink* sink) = 0;
  // Queues message on the write chain as a waiting send would be; done runs on the I/O thread when it went
  // out or failed (a limit passed ends the connection, as for WebSocket::send).
  virtual void sendThen(WebSocket::SharedMessage message, std::optional<std::chrono::milliseconds> limit,
                        std::function<void(const Error&)> done) = 0;
};

class IoThread;
}  // namespace host::net::detail

namespace boost::asio {
class io_context;
}

namespace host::net::detail {

// A WebSocket that can forward on its I/O thread. The port lives as long as the connection's I/O.
class Forwardable {
 public:
  virtual ~Forwardable() = default;
  virtual std::weak_ptr<MessagePort> messagePort() const = 0;
  // The thread of a dialled connection; empty for an accepted one, which runs on a server I/O thread.
  virtual std::shared_ptr<IoThread> ioThread() const = 0;
  // The io_context its socket work runs on, dialled or accepted.
  virtual boost::asio::io_context& ioContext() const = 0;
};

// Passes every message from reads on to, one in flight, until either fails; then done runs once with that
// error, on an I/O thread or at once. Nothing waits meanwhile.
void forwardMessagesThen(const std::weak_ptr<MessagePort>& from, const std::weak_ptr<MessagePort>& to,
                         std::optional<std::chrono::milliseconds> limit, std::function<void(Error)> done);

// Passes every message from reads on to, one in flight, until either fails; gives that error.
Error forwardMessages(const std::weak_ptr<MessagePort>& from, const std::weak_ptr<MessagePort>& to,
                      std::optional<std::chrono::milliseconds> limit);

}  // namespace host::net::detail
