#pragma once

#include <boost/asio.hpp>

#include <string>

namespace host::test {

// Sends request bytes as they are to 127.0.0.1:port, optionally closes the sending side or the whole
// connection at once, and gives what came back until the server closed (empty when it closed first).
// For requests no well-behaved client would make: a body cut short, a length beyond a limit.
inline std::string rawHttp(int port, const std::string& request, bool hangUp = false) {
  namespace asio = boost::asio;
  asio::io_context ioc;
  asio::ip::tcp::socket socket(ioc);
  boost::system::error_code ec;
  socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
  if (ec) return {};
  asio::write(socket, asio::buffer(request), ec);
  if (hangUp) {
    socket.close(ec);
    return {};
  }
  std::string reply;
  char buf[4096];
  while (true) {
    size_t n = socket.read_some(asio::buffer(buf), ec);
    reply.append(buf, n);
    if (ec) break;
    // One reply is enough: stop once its declared body has arrived.
    size_t end = reply.find("\r\n\r\n");
    size_t len = reply.find("Content-Length: ");
    if (end != std::string::npos && len != std::string::npos && len < end) {
      size_t want = std::stoul(reply.substr(len + 16));
      if (reply.size() >= end + 4 + want) break;
    }
  }
  return reply;
}

}  // namespace host::test
