/*
 * Wraps an accepted socket in a Beast stream without TLS, hence the null context.
 */
#include "net/server_stream.h"

#include "net/ws_accept.h"

namespace host::net::detail {

std::unique_ptr<ServerStream> plainServerStream(tcp::socket socket) {
  return std::make_unique<BeastServerStream<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)), nullptr);
}

}  // namespace host::net::detail
