#include <limits>
#include <optional>

#include "net/beast.h"
#include "net/body_file.h"
#include "net/http_exchange.h"
#include "net/posix/read_watch.h"
#include "net/posix/tls.h"

namespace host::net::detail {

namespace {

using SslStream = beast::ssl_stream<beast::tcp_stream>;

// One connection and its response, plain or TLS. Every step runs as an asynchronous operation on a
// private io_context, so the call's deadline and idle limit apply to each of them.
class BeastResponse final : public HttpResponse {
 public:
  BeastResponse(Deadline deadline, std::optional<std::chrono::milliseconds> idle) : deadline_(deadline), idle_(idle) {}

  ~BeastResponse() override {
    if (!plain_ && !secure_) return;
    beast::error_code ignored;
    lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
  }

  Error open(const HttpCall& call, const Url& url) {
    tcp::resolver resolver(ioc_);
    tcp::resolver::results_type endpoints;
    beast::error_code ec = asio::error::would_block;
    resolver.async_resolve(url.host, url.port, [&](beast::error_code e, tcp::resolver::results_type r) {
      ec = e;
      endpoints = std::move(r);
    });
    if (Deadline step = stepDeadline(deadline_, idle_)) ioc_.run_until(*step);
    else ioc_.run();
    if (ec == asio::error::would_block) {
      resolver.cancel();
      ioc_.restart();
      ioc_.run();
      return waitExpired(deadline_, idle_);
    }
    if (ec) return Error("resolve " + url.host + ": " + ec.message());

    if (url.secure()) {
      auto ctx = clientTlsContext();
      if (!ctx.ok()) return ctx.err;
      tls_ = std::move(ctx.value);
      secure_.emplace(ioc_, *tls_);
      if (Error err = prepareTls(secure_->native_handle(), url.host)) return err;
    } else {
      plain_.emplace(ioc_);
    }
    ec = run([&](auto done) { lowest().async_connect(endpoints, [done](beast::error_code e, auto&&) { done(e); }); });
    if (ec) return failure("connect", ec);
    if (secure_) {
      ec = run([&](auto done) { secure_->async_handshake(ssl::stream_base::client, done); });
      if (ec) return Error(describeTlsFailure(ec, secure_->native_handle()));
    }

    if (Error err = call.bodyFile.empty() ? writeRequest(call, url) : writeFileRequest(call, url)) return err;

    // Unlimited; boost::none would compare wrongly in Boost 1.74.
    parser_.body_limit(std::numeric_limits<std::uint64_t>::max());
    if (call.method == "HEAD") parser_.skip(true);
    ec = withStream([&](auto& s) { return run([&](auto done) { http::async_read_header(s, buffer_, parser_, done); }); });
    if (ec) return failure("read", ec);
    const auto& res = parser_.get();
    head_.status = static_cast<int>(res.result_int());
    for (const auto& field : res) head_.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    if (auto length = parser_.content_length()) head_.contentLength = *length;
    return Error();
  }

  const HttpHead& head() const override { return head_; }

  template <class Body>
  static void startRequest(http::request<Body>& req, const HttpCall& call, const Url& url) {
    http::verb verb = http::string_to_verb(call.method);
    if (verb == http::verb::unknown)
      req.method_string(call.method);
    else
      req.method(verb);
    req.target(url.target);
    req.version(11);
    req.set(http::field::host, url.hostPort);
    for (const auto& [name, value] : call.headers) req.set(name, value);
  }

  Error writeRequest(const HttpCall& call, const Url& url) {
    http::request<http::string_body> req;
    startRequest(req, call, url);
    req.body() = call.body;
    if (!call.body.empty() || call.method == "POST" || call.method == "PUT") req.prepare_payload();
    auto ec = withStream([&](auto& s) { return run([&](auto done) { http::async_write(s, req, done); }); });
    return ec ? failure("write", ec) : Error();
  }

  // The body streamed from call.bodyFile in pieces, so a body of any size costs one buffer.
  Error writeFileRequest(const HttpCall& call, const Url& url) {
    auto body = BodyFile::open(call.bodyFile);
    if (!body.ok()) return body.err;
    http::request<http::buffer_body> req;
    startRequest(req, call, url);
    req.content_length(body.value->size());
    http::request_serializer<http::buffer_body> sr{req};
    auto ec = withStream([&](auto& s) { return run([&](auto done) { http::async_write_header(s, sr, done); }); });
    if (ec) return failure("write", ec);
    while (true) {
      auto piece = body.value->next();
      if (!piece.ok()) return piece.err;
      req.body().data = piece.value.empty() ? nullptr : const_cast<char*>(piece.value.data());
      req.body().size = piece.value.size();
      req.body().more = !piece.value.empty();
      ec = withStream([&](auto& s) { return run([&](auto done) { http::async_write(s, sr, done); }); });
      if (ec == http::error::need_buffer) ec = {};
      if (ec) return failure("write", ec);
      if (piece.value.empty()) return Error();
    }
  }

  // Waits for the first bytes, then takes whatever else has already arrived, so that one call hands over many
  // TLS records (16 KiB each at most) without waiting for more.
  Result<size_t> read(char* buf, size_t n) override {
    if (failed_) return fail<size_t>(failed_);
    if ((deadline_ || idle_) && !watch_) watch_.emplace(lowest().socket().native_handle(), deadline_, idle_);
    size_t got = 0;
    while (got < n && !parser_.is_done()) {
      if (got > 0 && !moreWaiting()) break;
      auto& body = parser_.get().body();
      body.data = buf + got;
      body.size = n - got;
      beast::error_code ec = readSome();
      got = n - body.size;
      if (watch_ && got > 0) watch_->progress();
      if (ec && ec != http::error::need_buffer) {
        failed_ = watch_ && watch_->expired() ? waitExpired(deadline_, idle_) : failure("read", ec);
        // The bytes that came before it go first; the next call gives the failure.
        return got > 0 ? Result<size_t>{got, {}} : fail<size_t>(failed_);
      }
    }
    return {got, {}};
  }

 private:
  beast::tcp_stream& lowest() { return secure_ ? beast::get_lowest_layer(*secure_) : *plain_; }

  // One step of the body, run synchronously: a blocking read costs one system call where a run of the
  // io_context adds a poll of its reactor to each TLS record. The call's limits are kept by watch_.
  beast::error_code readSome() {
    beast::error_code ec;
    withStream([&](auto& s) {
      http::read_some(s, buffer_, parser_, ec);
      return ec;
    });
    return ec;
  }

  // Bytes that a read would get without waiting: decrypted, or in the socket. (Unparsed bytes may be a chunk's
  // framing alone, which would have the read wait for the next chunk.)
  bool moreWaiting() {
    if (secure_ && SSL_pending(secure_->native_handle()) > 0) return true;
    beast::error_code ec;
    return lowest().socket().available(ec) > 0 && !ec;
  }

  template <class F>
  beast::error_code withStream(F f) {
    return secure_ ? f(*secure_) : f(*plain_);
  }

  // Runs one operation to its end; the stream's timer ends it at the deadline or when the idle limit passes.
  template <class Start>
  beast::error_code run(Start start) {
    if (Deadline step = stepDeadline(deadline_, idle_)) lowest().expires_at(*step);
    else lowest().expires_never();
    beast::error_code result = asio::error::would_block;
    start([&result](beast::error_code ec, auto&&...) { result = ec; });
    ioc_.restart();
    ioc_.run();
    return result;
  }

  Error failure(const char* step, const beast::error_code& ec) {
    if (ec == beast::error::timeout) return waitExpired(deadline_, idle_);
    if (secure_ && ec.category() == asio::error::get_ssl_category())
      return Error(describeTlsFailure(ec, secure_->native_handle()));
    return Error(std::string(step) + ": " + ec.message());
  }

  Deadline deadline_;
  std::optional<std::chrono::milliseconds> idle_;
  asio::io_context ioc_;
  std::shared_ptr<ssl::context> tls_;
  std::optional<beast::tcp_stream> plain_;
  std::optional<SslStream> secure_;
  beast::flat_buffer buffer_;
  http::response_parser<http::buffer_body> parser_;
  HttpHead head_;
  Error failed_;
  std::optional<ReadWatch> watch_;  // last: it ends before the socket is closed
};

}  // namespace

Result<HttpResponsePtr> httpExchange(const HttpCall& call, const Url& url, Deadline deadline) {
  auto response = std::make_unique<BeastResponse>(deadline, call.idleLimit);
  if (Error err = response->open(call, url)) return fail<HttpResponsePtr>(err);
  return {std::move(response), {}};
}

}  // namespace host::net::detail
