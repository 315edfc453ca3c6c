/*
 * Gives a Windows test binary under wine the TLS servers another program runs, from the ports and
 * CA text in two environment variables. The first call to tlsServers checks both variables, then
 * wine, then the port count, and only then changes the Root store. An empty reason string means
 * success throughout, from trustCa up to tlsServers.
 */
#include "support/tls_servers.h"

#include <windows.h>
#include <wincrypt.h>

#include <vector>

#include "base/strings.h"
#include "platform/system.h"
#include "under_wine.h"

namespace host::test {

namespace {

// Adds the CA in PEM form to the current user's trusted roots, where WinHTTP's certificate checks look.
std::string trustCa(const std::string& pem) {
  DWORD size = 0;
  // With no buffer this call only reports the decoded size; the second call fills der.
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr, &size,
                            nullptr, nullptr))
    return "the test CA is no PEM certificate";
  std::vector<BYTE> der(size);
  CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(), &size,
                       nullptr, nullptr);
  HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (!root) return "cannot open the current user's Root store: error " + std::to_string(GetLastError());
  // Replacing an existing entry lets a repeated run in the same prefix succeed.
  BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), size,
                                                CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  // Read before CertCloseStore, which may overwrite the thread's last error.
  DWORD err = GetLastError();
  CertCloseStore(root, 0);
  if (!added) return "cannot add the test CA to the Root store: error " + std::to_string(err);
  return "";
}

struct FromEnvironment {
  TlsServers servers;
  std::string whyNot;

  FromEnvironment() {
    auto ports = platform::getEnv(kTlsPortsVariable);
    auto ca = platform::getEnv(kTlsCaVariable);
    if (!ports || !ca) {
      whyNot = std::string("no TLS test servers: run under wine through tests/wine/with_tls_servers, which sets ") +
               kTlsPortsVariable + " and " + kTlsCaVariable;
      return;
    }
    // On Windows itself this would ask the user to trust a stranger's CA.
    if (!runningUnderWine()) {
      whyNot = "the TLS test servers trust their CA in a throw-away wine prefix only";
      return;
    }
    auto parts = split(*ports, ',', false);
    // Position picks the certificate: in "4431,4432,4433,4434" Localhost gets 4431 and UnknownCa
    // 4434, while three entries are refused.
    if (parts.size() != TlsServers::CertCount) {
      whyNot = std::string(kTlsPortsVariable) + " holds no " + std::to_string(TlsServers::CertCount) + " ports";
      return;
    }
    for (int i = 0; i < TlsServers::CertCount; ++i) servers.ports[i] = static_cast<int>(parseInt(parts[i]).value_or(0));
    whyNot = trustCa(*ca);
  }
};

}  // namespace

const TlsServers* tlsServers(std::string* whyNot) {
  // Built once per process, so a failure is not retried and the returned pointer stays valid until
  // exit.
  static const FromEnvironment found;
  if (!found.whyNot.empty()) {
    if (whyNot) *whyNot = found.whyNot;
    return nullptr;
  }
  return &found.servers;
}

}  // namespace host::test
