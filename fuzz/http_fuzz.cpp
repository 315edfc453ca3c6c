// Responses from elsewhere: the input is what a server sends back over a loopback connection. The client
// parses the head, reads the body under a cap, and decides on the redirect the head asks for (without
// following it, so no input ever makes the fuzzer reach another host).
#include <cstdint>
#include <string>
#include <thread>

#include <boost/asio.hpp>

#include "net/http_exchange.h"
#include "net/url.h"

using namespace host;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

struct Server {
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc, {asio::ip::make_address("127.0.0.1"), 0}};
  unsigned short port = acceptor.local_endpoint().port();
};

Server& server() {
  static Server s;
  return s;
}

// Accepts one connection, reads the request head, answers with reply and closes.
void answerOnce(const std::string& reply) {
  boost::system::error_code ec;
  tcp::socket socket(server().ioc);
  server().acceptor.accept(socket, ec);
  if (ec) return;
  asio::streambuf head;
  asio::read_until(socket, head, "\r\n\r\n", ec);
  asio::write(socket, asio::buffer(reply), ec);
  socket.shutdown(tcp::socket::shutdown_both, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  std::string reply(reinterpret_cast<const char*>(data), size);
  std::thread peer([&] { answerOnce(reply); });
  net::HttpCall call;
  call.method = size % 2 ? "POST" : "GET";
  call.body = "b";
  call.url = "http://127.0.0.1:" + std::to_string(server().port) + "/dir/start?token=t";
  auto url = net::parseUrl(call.url);
  auto response = net::detail::httpExchange(call, url.value, std::chrono::steady_clock::now() + std::chrono::seconds(2));
  if (response.ok()) {
    std::string body;
    (void)net::copyBody(*response.value, [&](std::string_view piece) {
      body.append(piece);
      return body.size() > (1u << 20) ? Error("enough") : Error();
    });
    for (int hops : {0, net::maxRedirects})
      (void)net::nextRedirect(call, response.value->head(), hops);
  }
  peer.join();
  return 0;
}
