/*
 * Performs a single blocking HTTP exchange with a server on this machine. A new connection is
 * opened, the request written, the whole reply read and its status, headers and body copied into
 * an HttpResult. Exceptions from Asio and Beast stop at this function, so callers check status.
 */
#include "wire/http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace devicesim {

namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

HttpResult httpRequest(int port, const std::string& method, const std::string& target, const std::string& body) {
  HttpResult result;
  try {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
    http::request<http::string_body> req{http::string_to_verb(method), target, 11};
    req.set(http::field::host, "127.0.0.1");
    req.body() = body;
    // Sets Content-Length from the body, so it must come after the body is assigned and before the
    // write.
    req.prepare_payload();
    http::write(socket, req);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Beast's default limit for a response is much smaller; here a body may reach 256 MiB before
    // the read fails.
    parser.body_limit(256 * 1024 * 1024);
    http::read(socket, buffer, parser);
    auto res = parser.release();
    result.status = static_cast<int>(res.result_int());
    // When a header name repeats, the last value wins.
    for (const auto& field : res) result.headers[std::string(field.name_string())] = std::string(field.value());
    result.body = std::move(res.body());
    beast::error_code ec;
    // The reply is complete by now, so an error while shutting down is ignored.
    socket.shutdown(tcp::socket::shutdown_both, ec);
  } catch (const std::exception& e) {
    // The throw may come after status was filled in, so it is set back to mark the failure.
    result.status = 0;
    result.error = e.what();
  }
  return result;
}

}  // namespace devicesim
