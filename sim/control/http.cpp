/*
 * Serves HTTP on the loopback address with blocking calls: one thread accepts connections and
 * hands each to a detached thread. That thread parses a request, turns it into a plain
 * HttpRequest, runs the shared handler and writes its reply, repeating while the connection is
 * kept alive. Handlers can run at the same time, so they must lock whatever state they share.
 */
#include "control/http.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <thread>

namespace devicesim {

namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Form-style decoding: "a%20b+c" becomes "a b c". A percent sign without two hex digits after it
// is copied as it stands, so stoi never sees invalid digits.
std::string percentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else if (text[i] == '+') {
      out.push_back(' ');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The character is unsigned so that bytes above 127 shift to a valid index: 0xE4 gives "%E4". A
// space becomes "%20", not "+".
std::string percentEncode(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// The query is split before decoding, so an encoded "&" or "=" stays part of its value: "k=a%26b"
// yields a&b. A key without "=" gets an empty value, and the last of several equal keys wins. The
// path is not decoded.
static HttpRequest toRequest(const http::request<http::string_body>& req) {
  HttpRequest out;
  out.method = std::string(req.method_string());
  std::string target(req.target());
  auto q = target.find('?');
  out.path = target.substr(0, q);
  if (q != std::string::npos) {
    std::string query = target.substr(q + 1);
    size_t start = 0;
    while (start <= query.size()) {
      size_t end = query.find('&', start);
      if (end == std::string::npos) end = query.size();
      std::string pair = query.substr(start, end - start);
      auto eq = pair.find('=');
      if (!pair.empty())
        out.query[percentDecode(pair.substr(0, eq))] = eq == std::string::npos ? "" : percentDecode(pair.substr(eq + 1));
      start = end + 1;
    }
  }
  out.body = req.body();
  return out;
}

struct HttpServer::Impl {
  asio::io_context io;
  std::unique_ptr<tcp::acceptor> acceptor;
  HttpHandler handler;
  std::thread thread;

  void serve(tcp::socket socket) {
    // Lives outside the loop because a read may already have taken in the start of the next
    // request.
    beast::flat_buffer buffer;
    beast::error_code ec;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(64 * 1024 * 1024);
      http::read(socket, buffer, parser, ec);
      if (ec) return;
      auto req = parser.release();
      HttpReply reply = handler(toRequest(req));
      http::response<http::string_body> res{static_cast<http::status>(reply.status), req.version()};
      res.set(http::field::content_type, reply.contentType);
      // Applied after the content type, so a Content-Type among the reply's headers replaces it.
      for (const auto& [k, v] : reply.headers) res.set(k, v);
      res.keep_alive(req.keep_alive());
      res.body() = std::move(reply.body);
      // Derives Content-Length from the body, so it must follow the body assignment.
      res.prepare_payload();
      http::write(socket, res, ec);
      if (ec || !req.keep_alive()) break;
    }
    socket.shutdown(tcp::socket::shutdown_send, ec);
  }
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {}

HttpServer::~HttpServer() { stop(); }

std::string HttpServer::start(int port, int* actualPort, HttpHandler handler) {
  impl_->handler = std::move(handler);
  beast::error_code ec;
  auto acceptor = std::make_unique<tcp::acceptor>(impl_->io);
  // Port 0 lets the system pick a free port, which the caller learns through actualPort.
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
  acceptor->open(endpoint.protocol(), ec);
  if (!ec) acceptor->set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor->bind(endpoint, ec);
  if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message();
  *actualPort = acceptor->local_endpoint().port();
  // Stored only once listening has succeeded; after a failed first start the member stays null and
  // stop does nothing.
  impl_->acceptor = std::move(acceptor);
  impl_->thread = std::thread([impl = impl_.get()] {
    for (;;) {
      beast::error_code error;
      tcp::socket socket(impl->io);
      impl->acceptor->accept(socket, error);
      if (error) {
        // These errors mean the listening socket was shut down or closed, which ends the thread;
        // after others, such as an aborted connection, accepting goes on.
        if (!impl->acceptor->is_open() || error == asio::error::bad_descriptor || error == asio::error::invalid_argument)
          return;
        continue;
      }
      std::thread([impl, s = std::move(socket)]() mutable { impl->serve(std::move(s)); }).detach();
    }
  });
  return {};
}

void HttpServer::stop() {
  // Makes a second call, such as the destructor's after an explicit stop, do nothing. Otherwise
  // the shutdown below wakes the blocked accept, and the acceptor is freed only after its thread
  // has been joined.
  if (!impl_->acceptor) return;
  ::shutdown(impl_->acceptor->native_handle(), SHUT_RDWR);
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->acceptor.reset();
}

}  // namespace devicesim
