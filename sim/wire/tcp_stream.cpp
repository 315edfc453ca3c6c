/*
 * Implements a blocking loopback connection on Boost.Asio. The socket and its io_context live in
 * Impl, defined here so that users of the class need no Asio headers. Calls use the error_code
 * forms, so network failures come back as null, false or 0 instead of exceptions.
 */
#include "wire/tcp_stream.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace devicesim {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct TcpStream::Impl {
  asio::io_context io;
  // The socket uses io, so it must be declared after it: members are destroyed in reverse order.
  tcp::socket socket{io};
};

TcpStream::TcpStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
TcpStream::~TcpStream() = default;

std::unique_ptr<TcpStream> TcpStream::connectLoopback(int port, std::string* error) {
  auto impl = std::make_unique<Impl>();
  boost::system::error_code ec;
  impl->socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)), ec);
  if (ec) {
    *error = ec.message();
    return nullptr;
  }
  // Small messages go out at once instead of waiting to be merged; a failure to set this is
  // ignored.
  impl->socket.set_option(tcp::no_delay(true), ec);
  return std::unique_ptr<TcpStream>(new TcpStream(std::move(impl)));
}

bool TcpStream::readExact(void* buffer, size_t size) {
  boost::system::error_code ec;
  asio::read(impl_->socket, asio::buffer(buffer, size), ec);
  return !ec;
}

size_t TcpStream::readSome(void* buffer, size_t size) {
  boost::system::error_code ec;
  // An error without data also gives 0, so callers cannot tell it from a closed connection.
  return impl_->socket.read_some(asio::buffer(buffer, size), ec);
}

std::string TcpStream::readToEnd() {
  std::string out;
  char buf[65536];
  while (size_t n = readSome(buf, sizeof buf)) out.append(buf, n);
  return out;
}

bool TcpStream::writeAll(std::string_view data) {
  boost::system::error_code ec;
  asio::write(impl_->socket, asio::buffer(data.data(), data.size()), ec);
  return !ec;
}

}  // namespace devicesim
