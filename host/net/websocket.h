#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/waitable.h"
#include "net/http.h"

namespace host::net {

// One WebSocket connection. One thread reads; any number of threads may send at once, each message goes out
// whole. All writes run as one chain on the connection's I/O thread, in the order they were queued. Accepted
// connections share one I/O thread, so what runs there (an outbox, an early taker) must never block.
class WebSocket {
 public:
  struct Message {
    std::string data;
    bool binary = false;
  };

  // A message whose bytes are shared, not copied: one video message goes to many connections, and a message
  // read from one connection can be sent on another as it is.
  struct SharedMessage {
    std::shared_ptr<const std::string> data;
    bool binary = false;
  };

  // Messages the write chain pulls, on the connection's I/O thread, whenever it has nothing else to send.
  class Outbox {
   public:
    struct Item {
      SharedMessage message;
      std::optional<std::chrono::milliseconds> limit;  // as for sendBinary
    };
    virtual ~Outbox() = default;
    // The next message to send, or nothing for now.
    virtual std::optional<Item> next() = 0;
    // The message next() gave last went out (no error) or failed.
    virtual void sent(const Error& err) = 0;
  };

  virtual ~WebSocket() = default;

  // Waits for the next whole message; an error when the peer left, the connection was closed, or a message
  // was longer than the read limit (which also ends the connection).
  virtual Result<Message> read() = 0;
  // The same, the message kept in a buffer that can be shared.
  virtual Result<SharedMessage> readShared() {
    auto got = read();
    if (!got.ok()) return fail<SharedMessage>(got.err);
    return {SharedMessage{std::make_shared<const std::string>(std::move(got.value.data)), got.value.binary}, {}};
  }
  virtual void setReadLimit(size_t bytes) = 0;
  // Pings the peer once nothing arrived for half of idleLimit and ends the connection when nothing (no pong
  // either) arrived for the whole of it: a peer that vanished without a word does not hold the connection.
  // Counts while a read is waiting. Does nothing on connections that have no such timer.
  virtual void keepAlive(std::chrono::milliseconds idleLimit) { (void)idleLimit; }
  // Runs fn on the I/O thread for each message as it arrives; a message it takes (returns true for) never
  // reaches read(). For small, frequent messages not worth a hand-over to the reading thread; fn must be quick.
  virtual void takeEarly(std::function<bool(const Message&)> fn) = 0;

  // Sends one message. With a time limit, a send that takes longer fails and ends the connection.
  virtual Error sendText(std::string_view text, std::optional<std::chrono::milliseconds> limit = std::nullopt) {
    return send({std::make_shared<const std::string>(text), false}, limit);
  }
  virtual Error sendBinary(std::string_view data, std::optional<std::chrono::milliseconds> limit = std::nullopt) {
    return send({std::make_shared<const std::string>(data), true}, limit);
  }

  // Sends a shared message without copying its bytes, and waits until it went out.
  virtual Error send(SharedMessage message, std::optional<std::chrono::milliseconds> limit = std::nullopt) = 0;

  // From now on the write chain also sends what outbox gives, after any waiting sends. Whatever makes outbox
  // ready must then call wake() of waker(), from any thread; a wake-up while the chain is busy costs nothing.
  // The waker may outlive the connection.
  virtual void attach(std::shared_ptr<Outbox> outbox) = 0;
  virtual std::shared_ptr<Waker> waker() = 0;

  // Sends a closing handshake with this status and waits briefly for the peer's answer.
  virtual void close(int status, std::string_view reason) = 0;
  // Ends the connection at once, without a closing handshake; pending reads and sends fail.
  virtual void closeNow() = 0;
};

using WebSocketPtr = std::unique_ptr<WebSocket>;

struct AcceptOptions {
  // Shell-style patterns for the host (and port) of the Origin header; see originAllowed.
  std::vector<std::string> originPatterns;
  size_t readLimit = 65536;
  // When set, the accepted connection runs on this connection's I/O thread (if it is one of this library's
  // and the new one is plain, not TLS): pumpMessages between the two then never changes threads.
  const WebSocket* beside = nullptr;
};

// The browser origins accepted by the host's WebSocket routes: the vendor's web hosts, any host under the
// vendor's domain, and local pages.
const std::vector<std::string>& wsOrigins();

// True for a request without Origin, an Origin whose host equals the request's Host, or one whose host
// matches a pattern; all without regard to letter case.
bool originAllowed(const std::optional<std::string>& origin, const std::string& requestHost,
                   const std::vector<std::string>& patterns);

// True when the request asks to become a WebSocket.
bool isWebSocketUpgrade(const Request& r);

// Completes the upgrade of r and takes over its connection. A refused origin is answered 403 and, like a
// request that is no upgrade, gives an error; the response must not be used after a success.
Result<WebSocketPtr> acceptWebSocket(Response& w, Request& r, const AcceptOptions& opts);

// Passes every message read from `from` on to `to`, sharing its bytes rather than copying them, until either
// side fails; gives that error. Each send has the time limit given.
Error pumpMessages(WebSocket& from, WebSocket& to, std::optional<std::chrono::milliseconds> limit = std::nullopt);

// Passes messages both ways between a and b as pumpMessages does, each direction with the time limit given, but
// holds no thread of the caller's: between two of this library's connections it all runs on their I/O threads
// (other kinds get a task per direction). When either direction ends, both connections are closed at once; once
// both directions ended, done runs once (on whichever thread ended last) and the pump lets go of a and b.
void pumpBothWays(std::shared_ptr<WebSocket> a, std::shared_ptr<WebSocket> b, std::function<void()> done,
                  std::optional<std::chrono::milliseconds> limit = std::nullopt);

// Opens a WebSocket to a ws:// or wss:// URL.
Result<WebSocketPtr> dialWebSocket(const std::string& url, const std::map<std::string, std::string>& headers = {},
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Opens a ws:// WebSocket on the I/O thread of companion, when that is one of this library's connections
// (dialled or accepted): pumpMessages between the two then never hands a message to another thread. Any
// other URL or companion dials as dialWebSocket does. Never called on an I/O thread.
Result<WebSocketPtr> dialWebSocketBeside(const WebSocket& companion, const std::string& url,
                                         const std::map<std::string, std::string>& headers = {},
                                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace host::net
