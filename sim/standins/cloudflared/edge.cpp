/*
 * Listens on a loopback port and relays each accepted connection to one target, rewriting only the
 * first request head. The constructor starts a detached accept thread, which starts a detached
 * thread per connection. These threads share ownership of Impl, so it can outlive the Edge that
 * made it. Once the head is sent, two pumps copy bytes in opposite directions until both have
 * ended.
 */
#include "standins/cloudflared/edge.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

namespace devicesim::standin {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

std::string lower(std::string text) {
  // tolower is defined only for unsigned char values and EOF, hence the cast for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Copies bytes from one socket to the other until the source ends, then ends the other's sending side.
void pump(tcp::socket& from, tcp::socket& to) {
  char buf[65536];
  boost::system::error_code ec;
  while (true) {
    size_t n = from.read_some(asio::buffer(buf), ec);
    if (ec || n == 0) break;
    asio::write(to, asio::buffer(buf, n), ec);
    if (ec) break;
  }
  // Only the sending side is closed, so the opposite pump can still deliver the rest of a reply.
  to.shutdown(tcp::socket::shutdown_send, ec);
}

}  // namespace

std::string edgeRequestHead(const std::string& head, const std::string& ray) {
  std::vector<std::string> lines;
  std::istringstream in(head);
  for (std::string line; std::getline(in, line) && line != "\r" && !line.empty();) {
    if (line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // Header names ignore case, so "Connection: keep-alive" is compared as "connection".
  auto nameOf = [](const std::string& line) { return lower(line.substr(0, line.find(':'))); };
  bool upgrade = false;
  // Settled before any line is copied, since a Connection header may come before the Upgrade
  // header that decides whether it stays.
  for (size_t i = 1; i < lines.size(); ++i) upgrade = upgrade || nameOf(lines[i]) == "upgrade";
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name = i ? nameOf(lines[i]) : std::string();
    if (name == "cf-connecting-ip" || name == "cf-ray" || (name == "connection" && !upgrade)) continue;
    out += lines[i] + "\r\n";
  }
  // Closing after one reply matters because a second request on the same connection would pass
  // through without the added headers.
  if (!upgrade) out += "Connection: close\r\n";
  return out + "Cf-Connecting-Ip: 203.0.113.7\r\nCf-Ray: " + ray + "\r\n\r\n";
}

struct Edge::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::string host, port;
  std::atomic<unsigned> rays{0};

  void serve(tcp::socket phone) {
    boost::system::error_code ec;
    asio::streambuf buf;
    // read_until may take in bytes beyond the blank line, such as the start of a body. headEnd
    // marks the end of the head, and the surplus is forwarded unchanged behind the new one.
    size_t headEnd = asio::read_until(phone, buf, "\r\n\r\n", ec);
    if (ec) return;
    std::string received(asio::buffers_begin(buf.data()), asio::buffers_end(buf.data()));
    char ray[32];
    // The first connection gets 8f00000000000001-TPE. The counter is atomic because connections
    // are served on separate threads.
    std::snprintf(ray, sizeof ray, "8f%014x-TPE", ++rays);
    std::string forward = edgeRequestHead(received.substr(0, headEnd), ray) + received.substr(headEnd);

    tcp::resolver resolver(io);
    tcp::socket origin(io);
    auto endpoints = resolver.resolve(host, port, ec);
    if (!ec) asio::connect(origin, endpoints, ec);
    if (ec) {
      asio::write(phone, asio::buffer(std::string("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n"
                                                  "Connection: close\r\n\r\n")),
                  ec);
      return;
    }
    asio::write(origin, asio::buffer(forward), ec);
    if (ec) return;
    std::thread up([&] { pump(phone, origin); });
    pump(origin, phone);
    // The thread uses this function's sockets by reference, so it must finish before they go out
    // of scope.
    up.join();
  }
};

Edge::Edge(const std::string& target) : impl_(std::make_shared<Impl>()) {
  size_t colon = target.rfind(':');
  impl_->host = target.substr(0, colon);
  impl_->port = colon == std::string::npos ? "80" : target.substr(colon + 1);
  boost::system::error_code ec;
  impl_->acceptor.open(tcp::v4(), ec);
  // Port 0 lets the system choose a free port, which port() reads back.
  if (!ec) impl_->acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0), ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return;
  std::thread([impl = impl_] {
    while (true) {
      boost::system::error_code acceptErr;
      tcp::socket phone(impl->io);
      impl->acceptor.accept(phone, acceptErr);
      if (acceptErr) return;
      std::thread([impl, phone = std::move(phone)]() mutable { impl->serve(std::move(phone)); }).detach();
    }
  }).detach();
}

Edge::~Edge() = default;

int Edge::port() const {
  boost::system::error_code ec;
  auto local = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : local.port();
}

}  // namespace devicesim::standin
