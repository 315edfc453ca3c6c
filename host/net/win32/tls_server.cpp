#include "net/server_stream.h"

namespace host::net::detail {

// The Windows program serves the loopback only; TLS in front of a server is the relay service's, a Linux program.
class ServerTls {};

Result<std::shared_ptr<ServerTls>> loadServerTls(const std::string&, const std::string&) {
  return fail<std::shared_ptr<ServerTls>>(Error("tls: no TLS server on this system"));
}

std::unique_ptr<ServerStream> tlsServerStream(tcp::socket socket, std::shared_ptr<ServerTls>) {
  return plainServerStream(std::move(socket));
}

}  // namespace host::net::detail
