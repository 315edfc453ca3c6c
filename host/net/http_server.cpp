#include <atomic>
#include <condition_variable>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "base/log.h"
#include "base/strings.h"
#include "net/beast.h"
#include "net/reply_abort.h"
#include "net/request_pool.h"
#include "net/server_limits.h"
#include "net/server_stream.h"
#include "net/server_waits.h"
#include "net/stall_watch.h"
#include "net/url.h"

namespace host::net {

namespace {

using namespace detail;

constexpr size_t kBufferedReply = 4096;       // replies up to this size get a Content-Length
constexpr size_t kDrainLimit = 256 * 1024;    // unread request body discarded to keep the connection
constexpr std::uint32_t kHeaderLimit = 1 << 20;

std::string endpointText(const tcp::endpoint& ep) {
  auto addr = ep.address();
  std::string host = addr.to_string();
  if (addr.is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(ep.port());
}

// What other threads may do with a connection: end it. The serving thread takes the lock whenever it closes
// or hands over the socket, so a close from elsewhere never meets a socket that is gone.
class ConnectionControl final : public ClientConnection {
 public:
  explicit ConnectionControl(tcp::socket& socket) : socket_(&socket) {}

  void close() override {
    std::lock_guard lock(mu_);
    closeAsked_ = true;
    closeLocked();
  }

  bool ended() const override {
    std::lock_guard lock(mu_);
    return served_ && !(wsAlive_ && wsAlive_());
  }

  // The socket is about to move elsewhere (a WebSocket) or be closed by the serving thread.
  void releaseSocket() {
    std::lock_guard lock(mu_);
    socket_ = nullptr;
  }

  void becameWebSocket(std::function<void()> close, std::function<bool()> alive) {
    std::lock_guard lock(mu_);
    wsClose_ = std::move(close);
    wsAlive_ = std::move(alive);
    if (closeAsked_) closeLocked();
  }

  // The serving thread is done with the connection.
  void served() {
    std::lock_guard lock(mu_);
    served_ = true;
  }

 private:
  void closeLocked() {
    beast::error_code ignored;
    // A shutdown ends the read the connection waits in, whose end then closes the socket. Windows (wine at
    // least) leaves a pending read pending after a shutdown: there the read is cancelled too.
    if (socket_) socket_->shutdown(tcp::socket::shutdown_both, ignored);
#ifdef _WIN32
    if (socket_) socket_->cancel(ignored);
#endif
    if (wsClose_) wsClose_();
  }

  mutable std::mutex mu_;
  tcp::socket* socket_;
  std::function<void()> wsClose_;
  std::function<bool()> wsAlive_;
  bool closeAsked_ = false;
  bool served_ = false;
};

// Counts the connections being served, so their owner can wait for them to end and new ones can be kept
// within the limit. The kept-alive connections waiting for their next request are listed, oldest first: at
// the limit the oldest of them gives its place to the newcomer, which costs its client a new connection at
// most, before a newcomer is refused.
struct ConnectionCount {
  std::mutex mu;
  std::condition_variable idle;
  size_t active = 0;
  // Kept alive between requests, by the order in which they began waiting: the first is the oldest.
  std::map<std::uint64_t, std::weak_ptr<ClientConnection>> waiting;
  std::uint64_t nextWait = 0;

  // Counts one more unless limit (0: none) connections are open already and none of them waits idle.
  bool enter(size_t limit) {
    std::shared_ptr<ClientConnection> evicted;
    {
      std::lock_guard lock(mu);
      while (limit && active >= limit && !waiting.empty() && !evicted) {
        evicted = waiting.begin()->second.lock();
        waiting.erase(waiting.begin());
      }
      if (limit && active >= limit && !evicted) return false;
      ++active;
    }
    // Its slot comes back once its wait, woken by the shutdown, ends: the count may pass the limit briefly.
    if (evicted) evicted->close();
    return true;
  }
  void leave() {
    std::lock_guard lock(mu);
    if (--active == 0) idle.notify_all();
  }
  std::uint64_t startWaiting(const std::shared_ptr<ClientConnection>& c) {
    std::lock_guard lock(mu);
    waiting.emplace(++nextWait, c);
    return nextWait;
  }
  // Gone already when an eviction took it.
  void stopWaiting(std::uint64_t id) {
    std::lock_guard lock(mu);
    waiting.erase(id);
  }
};

// One connection. Its socket belongs to one of the server's I/O threads (nextServerIo()), on which what it
// waits for from the client (the TLS handshake, each request header) is read; a complete request is served
// with blocking calls on a thread of the server's pool, a WebSocket upgrade on a thread of its own, which the
// WebSocket's handler then keeps. That I/O thread runs its asynchronous work once a WebSocket took it over.
struct Connection {
  std::unique_ptr<ServerStream> stream;  // empty once a WebSocket took it
  beast::flat_buffer buffer;
  std::optional<http::request_parser<http::buffer_body>> parser;  // the request being read or served
  bool hijacked = false;
  std::shared_ptr<ConnectionControl> control;
  std::string remote, local;
  ServerWaits waits;
  StallWatch watch;  // armed while the connection waits on the client for bytes it owes
  Handler handler;
  std::shared_ptr<ConnectionCount> count;
  // Its place in count, given back once the last holder lets go: the connection, or the WebSocket it became,
  // which may outlive its handler (a road forwarded on the I/O threads), so that the limit counts it while open.
  std::shared_ptr<void> slot;
  std::shared_ptr<RequestPool> pool;
  std::uint64_t waitingAs = 0;  // its place among the connections waiting for their next request

  Connection(std::unique_ptr<ServerStream> s, const ServerWaits& w)
      : stream(std::move(s)),
        control(std::make_shared<ConnectionControl>(stream->socket())),
        waits(w),
        watch([control = control] { control->close(); }) {}
};
using ConnectionPtr = std::shared_ptr<Connection>;

class ConnRequest final : public ServerRequest {
 public:
  ConnRequest(Connection& conn, http::request_parser<http::buffer_body>& parser)
      : conn_(conn), parser_(parser), connection_(conn.control) {
    const auto& msg = parser_.get();
    method_ = std::string(msg.method_string());
    target_ = std::string(msg.target());
    std::string_view t = target_;
    size_t q = t.find('?');
    path_ = percentDecode(t.substr(0, q), false);
    if (q != std::string_view::npos) query_ = parseQuery(t.substr(q + 1));
  }

  const std::string& method() const override { return method_; }
  const std::string& target() const override { return target_; }
  const std::string& path() const override { return path_; }
  std::string query(std::string_view key) const override {
    for (const auto& [k, v] : query_)
      if (k == key) return v;
    return {};
  }
  bool hasQuery(std::string_view key) const override {
    for (const auto& [k, v] : query_)
      if (k == key) return true;
    return false;
  }
  std::optional<std::string> header(std::string_view name) const override {
    const auto& fields = parser_.get();
    auto it = fields.find(beast::string_view(name.data(), name.size()));
    if (it == fields.end()) return std::nullopt;
    return std::string(it->value());
  }
  const std::string& remoteAddr() const override { return conn_.remote; }
  const std::string& localAddr() const override { return conn_.local; }
  const std::shared_ptr<ClientConnection>& connection() const override { return connection_; }
  std::optional<std::uint64_t> contentLength() const override {
    auto len = parser_.content_length();
    if (!len) return std::nullopt;
    return *len;
  }

  Result<size_t> readBody(char* buf, size_t n) override {
    if (parser_.is_done() || n == 0) return {0, {}};
    if (!continueSent_) {
      continueSent_ = true;
      auto expect = header("Expect");
      if (expect && equalFold(*expect, "100-continue")) {
        http::response<http::empty_body> cont{http::status::continue_, 11};
        beast::error_code ec;
        http::write(*conn_.stream, cont, ec);
        if (ec) return fail<size_t>(Error(ec.message()));
      }
    }
    auto& body = parser_.get().body();
    body.data = buf;
    body.size = n;
    // Read on the I/O thread while this one waits: a body that stops coming is then ended by the watch's
    // shutdown on every system, which a blocking read does not notice everywhere (Windows). What has come so
    // far, not a full buffer: a slow client's bytes reach the handler as they arrive.
    std::promise<beast::error_code> read;
    auto result = read.get_future();
    conn_.watch.arm(conn_.waits.body);
    conn_.stream->asyncReadBody(conn_.buffer, parser_, [&read](const beast::error_code& ec) { read.set_value(ec); });
    beast::error_code ec = result.get();
    if (conn_.watch.disarm()) return fail<size_t>(Error("http: request body stalled"));  // the socket is shut
    if (ec == http::error::need_buffer) ec = {};
    if (ec) return fail<size_t>(Error(ec == http::error::partial_message ? "unexpected EOF" : ec.message()));
    return {n - body.size, {}};
  }

  const http::request<http::buffer_body>& message() const override { return parser_.get(); }

  Result<WebSocketPtr> upgrade(size_t readLimit, asio::io_context* home) override {
    conn_.hijacked = true;
    conn_.control->releaseSocket();
    std::unique_ptr<ServerStream> stream = std::move(conn_.stream);
    auto control = conn_.control;
    return stream->acceptWebSocket(parser_.get(), readLimit,
                                   [&control](std::function<void()> close, std::function<bool()> alive) {
                                     control->becameWebSocket(std::move(close), std::move(alive));
                                   },
                                   home, conn_.slot);
  }

  bool bodyDone() const { return parser_.is_done(); }

 private:
  Connection& conn_;
  http::request_parser<http::buffer_body>& parser_;
  std::shared_ptr<ClientConnection> connection_;
  std::string method_, target_, path_;
  std::vector<std::pair<std::string, std::string>> query_;
  bool continueSent_ = false;
};

class ConnResponse final : public Response, public AbortableResponse {
 public:
  ConnResponse(Connection& conn, bool head, bool keepAlive) : conn_(conn), head_(head) {
    header_.version(11);
    header_.keep_alive(keepAlive);
  }

  void setHeader(std::string_view name, std::string_view value) override {
    if (committed_) return;
    header_.set(beast::string_view(name.data(), name.size()), beast::string_view(value.data(), value.size()));
  }

  void writeHeader(int status) override {
    if (statusSet_) return;
    statusSet_ = true;
    header_.result(static_cast<unsigned>(status));
  }

  Error write(std::string_view data) override {
    if (conn_.hijacked) return Error("http: connection has been hijacked");
    if (aborted_) return Error("http: reply aborted");
    writeHeader(200);
    if (head_ || !bodyAllowed()) return {};
    if (!committed_) {
      pending_.append(data);
      if (pending_.size() <= kBufferedReply) return {};
      return commit(false);
    }
    return sendBody(data);
  }

  Error flush() override {
    if (conn_.hijacked) return {};
    writeHeader(200);
    if (!committed_) return commit(false);
    return {};
  }

  bool headerWritten() const override { return statusSet_; }

  void abort() override {
    if (conn_.hijacked || aborted_) return;
    aborted_ = true;
    writeHeader(200);
    // Unsent, the reply goes out chunked so that closing leaves its body unfinished.
    if (!committed_) commit(false);
  }

  // After a handler failed with an exception: a plain 500 in place of whatever it had not sent yet. The
  // connection is not reused either way.
  void replaceWithServerError() {
    if (committed_ || conn_.hijacked) return;
    header_ = http::response<http::empty_body>();
    header_.version(11);
    header_.keep_alive(false);
    header_.result(http::status::internal_server_error);
    header_.set(http::field::content_type, "text/plain; charset=utf-8");
    statusSet_ = true;
    pending_ = "500 Internal Server Error";
    commit(true);
  }

  // Completes the reply after the handler returned; false when the connection cannot be reused.
  bool finish() {
    if (conn_.hijacked || aborted_) return false;
    writeHeader(200);
    if (!committed_) {
      if (commit(true)) return false;
    } else if (chunked_) {
      beast::error_code ec;
      asio::write(*conn_.stream, http::make_chunk_last(), ec);
      if (ec) return false;
    } else if (declaredLength_ && sentBody_ < *declaredLength_) {
      return false;  // the handler wrote less than it announced: the peer cannot find the next reply
    }
    return !failed_ && header_.keep_alive();
  }

 private:
  bool bodyAllowed() const {
    unsigned s = header_.result_int();
    return !(s == 204 || s == 304 || (s >= 100 && s < 200));
  }

  // Sends the header and what is pending. With final, the whole body is known and gets a Content-Length.
  Error commit(bool final) {
    committed_ = true;
    if (auto len = header_.find(http::field::content_length); len != header_.end()) {
      declaredLength_ = parseInt(std::string_view(len->value().data(), len->value().size()))
                            .value_or(0);
    } else if (final || head_) {
      if (bodyAllowed()) header_.content_length(pending_.size());
    } else {
      header_.chunked(true);
      chunked_ = true;
    }
    http::response_serializer<http::empty_body> sr(header_);
    beast::error_code ec;
    http::write_header(*conn_.stream, sr, ec);
    if (ec) return failWith(ec);
    std::string body;
    body.swap(pending_);
    return body.empty() ? Error() : sendBody(body);
  }

  Error sendBody(std::string_view data) {
    if (data.empty()) return {};
    beast::error_code ec;
    if (chunked_) {
      asio::write(*conn_.stream, http::make_chunk(asio::buffer(data.data(), data.size())), ec);
    } else {
      asio::write(*conn_.stream, asio::buffer(data.data(), data.size()), ec);
    }
    if (ec) return failWith(ec);
    sentBody_ += data.size();
    return {};
  }

  Error failWith(const beast::error_code& ec) {
    failed_ = true;
    return Error(ec.message());
  }

  Connection& conn_;
  const bool head_;
  http::response<http::empty_body> header_;
  std::string pending_;
  bool statusSet_ = false, committed_ = false, chunked_ = false, failed_ = false, aborted_ = false;
  std::optional<std::uint64_t> declaredLength_;
  std::uint64_t sentBody_ = 0;
};

// Reads and discards what is left of a request body, up to a limit; false when the connection must close.
bool drainBody(ConnRequest& req) {
  std::vector<char> scratch(16 * 1024);
  size_t drained = 0;
  while (!req.bodyDone()) {
    auto n = req.readBody(scratch.data(), scratch.size());
    if (!n.ok() || n.value == 0) return req.bodyDone();
    drained += n.value;
    if (drained > kDrainLimit) return false;
  }
  return true;
}

// Runs the handler; false when it failed with an exception, which ends this request, not the server.
bool runHandler(const Handler& handler, ConnResponse& res, ConnRequest& req, beast::string_view target) {
  std::string_view path(target.data(), target.size());
  path = path.substr(0, path.find('?'));  // the query may carry a phone token
  try {
    handler(res, req);
    return true;
  } catch (const std::exception& e) {
    logf("HTTP {} 處理時發生例外：{}", path, e.what());
  } catch (...) {
    logf("HTTP {} 處理時發生例外", path);
  }
  return false;
}

void closeConnection(Connection& conn) {
  conn.control->releaseSocket();
  beast::error_code ignored;
  conn.stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
  conn.stream->socket().close(ignored);
}

// Answers a request header that could not be read, unless the client left or was cut off.
void refuseBadHeader(Connection& conn, const beast::error_code& ec) {
  if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset) return;
  http::response<http::string_body> bad{http::status::bad_request, 11};
  bad.set(http::field::content_type, "text/plain; charset=utf-8");
  bad.set(http::field::connection, "close");
  bad.body() = "400 Bad Request";
  bad.prepare_payload();
  beast::error_code ignored;
  http::write(*conn.stream, bad, ignored);
}

// A body sent in any coding but plain chunks ("gzip, chunked", "identity"...): the server reads chunks only,
// and storing still-coded bytes as if they were the body would be worse than refusing.
bool unknownTransferCoding(const http::request<http::buffer_body>& msg) {
  auto te = msg.find(http::field::transfer_encoding);
  if (te == msg.end()) return false;
  return !equalFold(trimSpace(std::string_view(te->value().data(), te->value().size())), "chunked");
}

void refuseTransferCoding(Connection& conn) {
  http::response<http::string_body> refused{http::status::not_implemented, 11};
  refused.set(http::field::content_type, "text/plain; charset=utf-8");
  refused.set(http::field::connection, "close");
  refused.body() = "501 Not Implemented";
  refused.prepare_payload();
  beast::error_code ignored;
  http::write(*conn.stream, refused, ignored);
}

// The connection is done with: its socket closed (unless a WebSocket took it), its count given back (by a
// WebSocket it became, once that ends).
void endConnection(const ConnectionPtr& conn) {
  if (!conn->hijacked) closeConnection(*conn);
  conn->control->served();
  conn->slot.reset();
}

void readHeader(const ConnectionPtr& conn);

// Serves the request whose header is in, on a request thread; then waits for the next one without a thread.
void serveRequest(const ConnectionPtr& conn) {
  auto& parser = *conn->parser;
  const auto& msg = parser.get();
  if (unknownTransferCoding(msg)) {
    refuseTransferCoding(*conn);
    return endConnection(conn);
  }
  ConnRequest req(*conn, parser);
  ConnResponse res(*conn, msg.method() == http::verb::head, msg.keep_alive());
  if (!runHandler(conn->handler, res, req, msg.target())) {
    if (!conn->hijacked) res.replaceWithServerError();
    return endConnection(conn);
  }
  if (conn->hijacked) return endConnection(conn);  // the WebSocket it became has ended
  bool reuse = res.finish();
  if (reuse) {
    // What the handler left of the body is the client's to send, within the idle limit.
    conn->watch.arm(conn->waits.idle);
    reuse = drainBody(req);
    if (conn->watch.disarm()) reuse = false;
  }
  if (!reuse) return endConnection(conn);
  if (conn->buffer.size() > 0) return readHeader(conn);  // pipelined: it is here already
  // Kept alive: the first byte of the next request, within the idle limit.
  conn->waitingAs = conn->count->startWaiting(conn->control);
  conn->watch.arm(conn->waits.idle);
  conn->stream->asyncFill(conn->buffer, [conn](const beast::error_code& ec) {
    conn->count->stopWaiting(conn->waitingAs);
    if (conn->watch.disarm() || ec) return endConnection(conn);
    readHeader(conn);
  });
}

// Hands a complete request header to a thread: the pool's, or one of its own for a WebSocket upgrade, whose
// handler keeps it for the connection's life.
void dispatch(const ConnectionPtr& conn) {
  if (!websocket::is_upgrade(conn->parser->get())) {
    conn->pool->run([conn] { serveRequest(conn); });
    return;
  }
  try {
    std::thread([conn] { serveRequest(conn); }).detach();
  } catch (const std::system_error& e) {
    // No thread for it (the system is out of them): the connection is closed, the server goes on.
    logf("HTTP 連線無法開始處理：{}", e.what());
    endConnection(conn);
  }
}

// Reads the next request header on the connection's I/O thread, within the header limit.
void readHeader(const ConnectionPtr& conn) {
  auto& parser = conn->parser.emplace();
  // Unlimited; boost::none would compare wrongly in Boost 1.74.
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  parser.header_limit(kHeaderLimit);
  conn->watch.arm(conn->waits.header);
  conn->stream->asyncReadHeader(conn->buffer, parser, [conn](const beast::error_code& ec) {
    if (conn->watch.disarm()) return endConnection(conn);  // too slow: the socket is shut already
    if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset)
      return endConnection(conn);  // the client left: nothing to answer
    if (ec) {
      // The answer is a blocking write: not on the I/O thread, which every WebSocket shares.
      conn->pool->run([conn, ec] {
        refuseBadHeader(*conn, ec);
        endConnection(conn);
      });
      return;
    }
    dispatch(conn);
  });
}

// A new connection: the TLS handshake, if any, within the header limit, then its first request.
void startConnection(const ConnectionPtr& conn) {
  beast::error_code ec;
  conn->remote = endpointText(conn->stream->socket().remote_endpoint(ec));
  conn->local = endpointText(conn->stream->socket().local_endpoint(ec));
  // A client that fails the TLS handshake, or does not finish it in time, gets nothing back.
  conn->watch.arm(conn->waits.header);
  conn->stream->asyncHandshake([conn](const beast::error_code& ec) {
    if (conn->watch.disarm() || ec) return endConnection(conn);
    readHeader(conn);
  });
}

// Over the connection limit: a short answer (the limits' own refusal, or a plain 503), written at once without
// waiting (a fresh socket's send buffer takes it whole, and a client that does not take it loses it), then the
// socket is closed. A TLS client gets no answer it could read, so it is only closed.
void refuseOverLimit(tcp::socket& socket, bool tls, const std::string& refusal) {
  beast::error_code ignored;
  if (!tls) {
    static constexpr std::string_view busy =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 23\r\n"
        "Connection: close\r\n\r\n503 Service Unavailable";
    const std::string_view answer = refusal.empty() ? busy : std::string_view(refusal);
    socket.non_blocking(true, ignored);
    socket.write_some(asio::buffer(answer.data(), answer.size()), ignored);
  }
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

}  // namespace

struct HttpServer::Impl {
  Handler handler;
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::atomic<bool> closed{false};
  tcp::endpoint bound;  // set by listen, read by any thread afterwards
  std::shared_ptr<ServerTls> tls;  // set before serve: every connection then speaks TLS
  // Shared with the connections, which may outlive the server.
  std::shared_ptr<ConnectionCount> connections = std::make_shared<ConnectionCount>();
  ServerLimits limits;
  std::shared_ptr<RequestPool> pool;  // made by serve, with the limits then set
  std::chrono::steady_clock::time_point refusalLogged{};  // accepting thread only
  size_t refusedSinceLog = 0;
};

HttpServer::HttpServer(Handler handler) : impl_(std::make_unique<Impl>()) { impl_->handler = std::move(handler); }

HttpServer::~HttpServer() { close(); }

Error HttpServer::listen(const std::string& addr) {
  std::string host, port;
  const std::string where = "listen tcp " + addr;
  if (!splitHostPort(addr, host, port)) return Error(where + ": address " + addr + ": missing port in address");
  auto portNum = parseInt(port);
  if (!portNum || *portNum < 0 || *portNum > 65535) return Error(where + ": address " + addr + ": invalid port");
  beast::error_code ec;
  asio::ip::address ip;
  if (host.empty()) {
    ip = asio::ip::address_v4::any();
  } else {
    ip = asio::ip::make_address(host, ec);
    if (ec) {
      tcp::resolver resolver(impl_->ioc);
      auto results = resolver.resolve(host, port, ec);
      if (ec || results.empty()) return Error(where + ": lookup " + host + ": " + ec.message());
      ip = results.begin()->endpoint().address();
    }
  }
  tcp::endpoint endpoint(ip, static_cast<unsigned short>(*portNum));
  auto& acc = impl_->acceptor;
  acc.open(endpoint.protocol(), ec);
  if (ec) return Error(where + ": socket: " + ec.message());
#ifndef _WIN32
  // Lets a restarted host bind while old connections linger in TIME_WAIT; on Windows the same option would
  // let a second program take the port, so it stays off there.
  acc.set_option(asio::socket_base::reuse_address(true), ec);
#endif
  acc.bind(endpoint, ec);
  if (ec) {
    acc.close();
    return Error(where + ": bind: " + ec.message());
  }
  acc.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    acc.close();
    return Error(where + ": listen: " + ec.message());
  }
  impl_->bound = acc.local_endpoint(ec);
  return {};
}

int HttpServer::port() const { return impl_->bound.port(); }

Error HttpServer::useTls(const std::string& certFile, const std::string& keyFile) {
  auto tls = loadServerTls(certFile, keyFile);
  if (!tls.ok()) return tls.err;
  impl_->tls = std::move(tls.value);
  return {};
}

ServerWaits& serverWaits() {
  static ServerWaits waits;
  return waits;
}

Error HttpServer::serve() {
  impl_->pool = std::make_shared<RequestPool>(impl_->limits.requestThreads);
  while (true) {
    tcp::socket socket(nextServerIo());
    beast::error_code ec;
    impl_->acceptor.accept(socket, ec);
    if (impl_->closed) {
      impl_->acceptor.close(ec);
      return Error(ServerClosed);
    }
    if (ec) {
      // Running out of descriptors or a connection reset before accept passes; anything else ends serving.
      if (ec == asio::error::connection_aborted || ec == asio::error::no_descriptors ||
          ec == asio::error::no_buffer_space || ec == asio::error::connection_reset) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      return Error("accept: " + ec.message());
    }
    if (!impl_->connections->enter(impl_->limits.connections)) {
      refuseOverLimit(socket, impl_->tls != nullptr, impl_->limits.refusal);
      noteRefusal();
      continue;
    }
    socket.set_option(tcp::no_delay(true), ec);
    auto conn = std::make_shared<Connection>(
        impl_->tls ? tlsServerStream(std::move(socket), impl_->tls) : plainServerStream(std::move(socket)),
        serverWaits());
    conn->handler = impl_->handler;
    conn->count = impl_->connections;
    conn->slot = std::shared_ptr<void>(nullptr, [count = impl_->connections](void*) { count->leave(); });
    conn->pool = impl_->pool;
    startConnection(conn);
  }
}

void HttpServer::setLimits(const ServerLimits& limits) { impl_->limits = limits; }

void HttpServer::noteRefusal() {
  auto& i = *impl_;
  ++i.refusedSinceLog;
  auto now = std::chrono::steady_clock::now();
  if (i.refusalLogged != std::chrono::steady_clock::time_point{} && now - i.refusalLogged < std::chrono::minutes(1))
    return;
  logf("HTTP 連線已達上限 {} 條：新連線回 503（一分鐘內 {} 條）", i.limits.connections, i.refusedSinceLog);
  i.refusalLogged = now;
  i.refusedSinceLog = 0;
}

bool HttpServer::waitConnections(std::chrono::milliseconds timeout) {
  auto& count = *impl_->connections;
  std::unique_lock lock(count.mu);
  return count.idle.wait_for(lock, timeout, [&] { return count.active == 0; });
}

void HttpServer::close() {
  if (impl_->closed.exchange(true)) return;
  // A connection of our own wakes the accepting thread, which then sees the flag; the acceptor itself is
  // only ever touched by that thread.
  tcp::endpoint ep = impl_->bound;
  if (ep.port() == 0) return;
  if (ep.address().is_unspecified())
    ep.address(ep.address().is_v6() ? asio::ip::address(asio::ip::address_v6::loopback())
                                     : asio::ip::address(asio::ip::address_v4::loopback()));
  asio::io_context ioc;
  tcp::socket wake(ioc);
  beast::error_code ec;
  wake.connect(ep, ec);
}

}  // namespace host::net
