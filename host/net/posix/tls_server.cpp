/*
 * Serves TLS to clients that connect to the server, through OpenSSL. loadServerTls turns a
 * certificate and key file into one context, and tlsServerStream wraps each accepted socket in a
 * stream built on it. The handshake, blocking or asynchronous, has to succeed before the stream
 * carries requests.
 */
#include <openssl/ssl.h>

#include "net/posix/tls.h"
#include "net/server_stream.h"
#include "net/ws_accept.h"

namespace host::net::detail {

class ServerTls {
 public:
  explicit ServerTls(std::shared_ptr<ssl::context> c) : ctx(std::move(c)) {}
  std::shared_ptr<ssl::context> ctx;
};

namespace {

using TlsNext = beast::ssl_stream<beast::tcp_stream>;

class TlsStream final : public BeastServerStream<TlsNext> {
 public:
  TlsStream(tcp::socket socket, const std::shared_ptr<ServerTls>& tls)
      : BeastServerStream(TlsNext(beast::tcp_stream(std::move(socket)), *tls->ctx), tls->ctx) {}

  Error handshake() override {
    beast::error_code ec;
    // Blocks without a deadline of its own; a shutdown of the socket from another thread ends the
    // wait on a silent client.
    next_.handshake(ssl::stream_base::server, ec);
    return ec ? Error(describeTlsFailure(ec, next_.native_handle())) : Error();
  }

  void asyncHandshake(Done done) override {
    // The handler holds done but not the stream, so the caller keeps the stream alive until done
    // has run.
    next_.async_handshake(ssl::stream_base::server, [done = std::move(done)](const beast::error_code& ec) { done(ec); });
  }
};

}  // namespace

Result<std::shared_ptr<ServerTls>> loadServerTls(const std::string& certFile, const std::string& keyFile) {
  using Ptr = std::shared_ptr<ServerTls>;
  auto ctx = std::make_shared<ssl::context>(ssl::context::tls_server);
  // Sets only a floor: TLS 1.1 and older are refused, newer versions stay open.
  SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  beast::error_code ec;
  // The file is PEM with the server's own certificate first, then its intermediates.
  ctx->use_certificate_chain_file(certFile, ec);
  if (ec) return fail<Ptr>(Error("tls: certificate " + certFile + ": " + ec.message()));
  ctx->use_private_key_file(keyFile, ssl::context::pem, ec);
  if (ec) return fail<Ptr>(Error("tls: key " + keyFile + ": " + ec.message()));
  // Checked at load, so a mismatched pair fails here and not at each client's handshake.
  if (SSL_CTX_check_private_key(ctx->native_handle()) != 1)
    return fail<Ptr>(Error("tls: key " + keyFile + " does not belong to certificate " + certFile));
  return {std::make_shared<ServerTls>(std::move(ctx)), {}};
}

std::unique_ptr<ServerStream> tlsServerStream(tcp::socket socket, std::shared_ptr<ServerTls> tls) {
  return std::make_unique<TlsStream>(std::move(socket), tls);
}

}  // namespace host::net::detail
