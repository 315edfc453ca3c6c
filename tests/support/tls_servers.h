#pragma once

#include <string>

namespace host::test {

// The TLS test servers: the HTTP client test routes (http_test_routes.h) and a WebSocket echo on "/ws" (read
// limit 5 MiB, each message sent back as it came), one TLS server per certificate of the test CA.
struct TlsServers {
  enum Cert { Localhost, OtherHost, Expired, UnknownCa, CertCount };
  int ports[CertCount] = {};

  std::string https(Cert cert, const std::string& target, const char* host = "localhost") const {
    return "https://" + std::string(host) + ":" + std::to_string(ports[cert]) + target;
  }
  std::string wss(Cert cert, const std::string& target) const {
    return "wss://localhost:" + std::to_string(ports[cert]) + target;
  }
};

// How a Linux program that runs the servers tells a Windows test binary under wine about them: the ports in
// the order of TlsServers::Cert, comma-separated, and the test CA's PEM text.
inline constexpr const char* kTlsPortsVariable = "CORVANE_TLS_TEST_PORTS";
inline constexpr const char* kTlsCaVariable = "CORVANE_TLS_TEST_CA";

// The servers with their CA trusted. On Linux they run in this process (SSL_CERT_FILE names the CA). On
// Windows they are the ones tests/wine/with_tls_servers runs for this program, and the CA joins the current
// user's trusted roots of the throw-away wine prefix. Null, with *whyNot set, when there are none.
const TlsServers* tlsServers(std::string* whyNot);

}  // namespace host::test
