#pragma once

#include <any>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "net/server_limits.h"

namespace host::net {

// One client connection of the server, shared by the requests it carries and by whoever must be able to end it.
class ClientConnection {
 public:
  virtual ~ClientConnection() = default;
  // Ends the connection from any thread: the keep-alive HTTP connection, or the WebSocket it became. Does
  // nothing once it ended.
  virtual void close() = 0;
  // True once the connection is over (its requests served and any WebSocket it became gone).
  virtual bool ended() const = 0;

  // What a check done once per connection found; used only by the thread serving the connection's requests.
  std::any slot;
};

// One HTTP request as a handler sees it. The body is read on demand, so large uploads stream.
class Request {
 public:
  virtual ~Request() = default;

  virtual const std::string& method() const = 0;
  // The request target as sent: path and query.
  virtual const std::string& target() const = 0;
  // The decoded path, without the query.
  virtual const std::string& path() const = 0;
  // The first value of query parameter key, decoded; empty when absent.
  virtual std::string query(std::string_view key) const = 0;
  virtual bool hasQuery(std::string_view key) const = 0;
  // A request header (name without regard to case), or nothing.
  virtual std::optional<std::string> header(std::string_view name) const = 0;
  // The peer's address as "ip:port".
  virtual const std::string& remoteAddr() const = 0;
  // The server's own address of this connection as "ip:port".
  virtual const std::string& localAddr() const = 0;
  // The connection the request came on.
  virtual const std::shared_ptr<ClientConnection>& connection() const = 0;
  virtual std::optional<std::uint64_t> contentLength() const = 0;

  // Reads up to n bytes of the body; 0 at its end.
  virtual Result<size_t> readBody(char* buf, size_t n) = 0;
};

// The reply being written to one request. Headers are sent with the status on the first body byte that
// leaves; a handler that writes little gets a Content-Length, a longer one a chunked body.
class Response {
 public:
  virtual ~Response() = default;

  // Replaces a header; has no effect once the header was sent.
  virtual void setHeader(std::string_view name, std::string_view value) = 0;
  // Fixes the status (200 unless called before the first write); later calls are ignored.
  virtual void writeHeader(int status) = 0;
  virtual Error write(std::string_view data) = 0;
  // Sends what has been written so far.
  virtual Error flush() = 0;
  virtual bool headerWritten() const = 0;
};

using Handler = std::function<void(Response&, Request&)>;

// Writes a whole reply: status, Content-Type and body.
void reply(Response& w, int status, std::string_view contentType, std::string_view body);
// The plain-text error reply: status and a short body such as "404 page not found".
void replyText(Response& w, int status, std::string_view body);
// The reply of an exact JSON text with status 200.
void replyJson(Response& w, std::string_view body);

// Routes by exact path, for any method; anything else is answered 404 "404 page not found".
class Router {
 public:
  void add(std::string path, Handler handler);
  void serve(Response& w, Request& r) const;
  // The paths in registration order.
  std::vector<std::string> paths() const;

 private:
  struct Entry {
    std::string path;
    Handler handler;
  };
  std::vector<Entry> entries_;
};

// How many I/O threads read the request headers and run the WebSockets of the connections accepted by this
// process's servers (default 1); each accepted connection stays on one of them. Call before the first server
// starts.
void setServerIoThreads(int n);

// An HTTP/1.1 server. Each request runs on a thread of its own, taken from a pool of reused threads once its
// header is in; a WebSocket's handler keeps its thread for the connection's life. Stalled clients are cut off
// (server_waits.h); how many connections and request threads it takes is bounded by its limits.
class HttpServer {
 public:
  explicit HttpServer(Handler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens on addr ("host:port"; port 0 picks a free one). The error text holds "bind" when the
  // address is taken.
  Error listen(const std::string& addr);
  // The port listened on.
  int port() const;
  // Serves every connection over TLS with this certificate (chain, PEM) and key; call before serve(). Linux
  // only: elsewhere it fails.
  Error useTls(const std::string& certFile, const std::string& keyFile);
  // Bounds connections and request threads (server_limits.h); call before serve(). Unbounded by default.
  void setLimits(const ServerLimits& limits);
  // Accepts connections until close(); gives the error that ended accepting, or ServerClosed.
  Error serve();
  // Stops accepting (serve then gives ServerClosed); open connections go on.
  void close();
  // Waits until every connection this server accepted has been served to its end; false on timeout.
  bool waitConnections(std::chrono::milliseconds timeout);

  static constexpr const char* ServerClosed = "http: Server closed";

 private:
  // Logs refused connections, at most once a minute.
  void noteRefusal();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host::net
