/*
 * Sets up OpenSSL for client connections and words its failures. clientTlsContext() holds what
 * does not depend on the host, while prepareTls() puts the host's own checks on one connection.
 * prepareTls() must run before the handshake, because the server name and the verification are
 * both used during it.
 */
#include "net/posix/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/address.hpp>

namespace host::net::detail {

Result<std::shared_ptr<ssl::context>> clientTlsContext() {
  using Ptr = std::shared_ptr<ssl::context>;
  SSL_CTX* raw = SSL_CTX_new(TLS_client_method());
  if (!raw) return fail<Ptr>(Error("tls: cannot make a context"));
  auto ctx = std::make_shared<ssl::context>(raw);  // takes ownership
  boost::system::error_code ec;
  ctx->set_default_verify_paths(ec);
  if (ec) return fail<Ptr>(Error("tls: system certificates: " + ec.message()));
  ctx->set_verify_mode(ssl::verify_peer, ec);
  SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  return {std::move(ctx), {}};
}

Error prepareTls(SSL* ssl, const std::string& host) {
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(host, ec);
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  if (!ec) {
    // Addresses are checked against the certificate's IP entries; SNI carries names only.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, address.to_string().c_str()) != 1) return Error("tls: bad address");
    return Error();
  }
  // A certificate name such as "w*.example.com" will not match; a whole "*" label still can.
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) != 1) return Error("tls: bad host name");
  if (SSL_set_tlsext_host_name(ssl, host.c_str()) != 1) return Error("tls: bad host name");
  return Error();
}

std::string describeTlsFailure(const boost::system::error_code& ec, SSL* ssl) {
  // A refused certificate leaves its reason here, which says more than ec's general text. Without
  // an ssl only ec is used.
  long verify = ssl ? SSL_get_verify_result(ssl) : X509_V_OK;
  if (verify != X509_V_OK) return std::string("tls: certificate refused: ") + X509_verify_cert_error_string(verify);
  return "tls: " + ec.message();
}

}  // namespace host::net::detail
