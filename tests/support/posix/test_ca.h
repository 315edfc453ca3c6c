#pragma once

#include <string>

namespace host::test {

// Certificates made with the openssl command once per test run, in a temporary folder.
struct TestCertificates {
  std::string folder;
  std::string caFile;  // the test CA; point SSL_CERT_FILE at it to trust it
  struct Pair {
    std::string cert, key;
  };
  Pair localhost;    // for "localhost" and 127.0.0.1, signed by the test CA
  Pair otherHost;    // for "other.invalid", signed by the test CA
  Pair expired;      // for "localhost", expired in 2020
  Pair unknownCa;    // for "localhost", signed by a CA nobody trusts
};

// Names a folder of certificates another test program of the same run made (the fake relay program): this
// program then uses those, so one CA signs every test server. Windows keeps one trusted root per CA name, so
// two CAs of the same name would replace each other in a wine prefix.
inline constexpr const char* kTestCertsVariable = "CORVANE_TEST_CERTS";

// Makes them on first use (or takes those of kTestCertsVariable); aborts the test run when openssl fails.
const TestCertificates& testCertificates();

}  // namespace host::test
