/*
 * Starts one TLS server per test certificate on first use and returns their ports. The servers
 * share one handler, which echoes WebSocket messages on /ws and passes other paths to the common
 * test routes.
 */
#include "support/tls_servers.h"

#include <memory>

#include "net/server_fixture.h"
#include "net/websocket.h"
#include "platform/system.h"
#include "support/http_test_routes.h"
#include "support/posix/test_ca.h"

namespace host::test {

namespace {

void serve(net::Response& w, net::Request& r) {
  if (r.path() != "/ws") return serveTestRoute(w, r);
  auto ws = net::acceptWebSocket(w, r, net::AcceptOptions{net::wsOrigins(), 5u << 20});
  if (!ws.ok()) return;
  for (;;) {
    auto m = ws.value->read();
    if (!m.ok()) break;
    // A send returns something true on failure, which ends the loop. Text is echoed as text and
    // binary as binary.
    if (m.value.binary ? ws.value->sendBinary(m.value.data) : ws.value->sendText(m.value.data)) break;
  }
  ws.value->closeNow();
}

// One server per certificate, each speaking TLS itself.
struct Running {
  std::unique_ptr<net::TestServer> servers[TlsServers::CertCount];
  TlsServers ports;

  Running() {
    const auto& certs = testCertificates();
    // The position here becomes the index into servers and ports, so reordering changes which
    // certificate a port presents.
    const TestCertificates::Pair* pairs[] = {&certs.localhost, &certs.otherHost, &certs.expired, &certs.unknownCa};
    for (int i = 0; i < TlsServers::CertCount; ++i) {
      servers[i] = std::make_unique<net::TestServer>(serve, pairs[i]->cert, pairs[i]->key);
      ports.ports[i] = servers[i]->port();
    }
    platform::setEnv("SSL_CERT_FILE", certs.caFile);
  }
};

}  // namespace

const TlsServers* tlsServers(std::string*) {
  // Never destroyed: connections a test left open may still be served when the process ends.
  static Running* running = new Running;
  return &running->ports;
}

}  // namespace host::test
