#pragma once

// TLS for the Linux clients (OpenSSL through Asio); included by host/net/posix sources only.

#include <memory>
#include <string>

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include "base/error.h"

namespace host::net::detail {

namespace ssl = boost::asio::ssl;

// A client context: the system's roots (OpenSSL's defaults, so SSL_CERT_FILE and SSL_CERT_DIR are
// honoured), TLS 1.2 and 1.3 only, the peer's certificate required.
Result<std::shared_ptr<ssl::context>> clientTlsContext();

// Readies a connection for its handshake with host: the server name (SNI) and the check that the
// certificate names host (a DNS name or an IP address).
Error prepareTls(SSL* ssl, const std::string& host);

// A handshake or transfer failure in words, naming the certificate problem when there is one.
std::string describeTlsFailure(const boost::system::error_code& ec, SSL* ssl);

}  // namespace host::net::detail
