// Runs a command with the TLS test servers up, their ports and test CA in its environment: the way the
// Windows test binary under wine reaches them (tests/support/tls_servers.h).
//
//   build/tests/with_tls_servers wine build-windows/tests/host_tests.exe [arguments...]
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/process.h"
#include "platform/system.h"
#include "support/posix/test_ca.h"
#include "support/tls_servers.h"

using namespace host;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: with_tls_servers program [arguments...]\n");
    return 2;
  }
  const test::TlsServers* servers = test::tlsServers(nullptr);
  std::string ports;
  for (int port : servers->ports) ports += (ports.empty() ? "" : ",") + std::to_string(port);
  std::ostringstream pem;
  pem << std::ifstream(test::testCertificates().caFile).rdbuf();
  platform::setEnv(test::kTlsPortsVariable, ports);
  platform::setEnv(test::kTlsCaVariable, pem.str());

  platform::ProcessSpec cmd;
  cmd.program = argv[1];
  cmd.args.assign(argv + 2, argv + argc);
  cmd.output = platform::OutputMode::Inherit;
  auto child = platform::startProcess(cmd);
  if (!child.ok()) {
    std::fprintf(stderr, "with_tls_servers: %s: %s\n", argv[1], child.err.text().c_str());
    return 127;
  }
  auto status = child.value->wait();
  return status.ok() ? status.value : 127;
}
