/*
 * Makes the test certificates with a shell script around openssl, or takes over a folder named in
 * the environment, and keeps the paths for the life of the process. testCertificates() runs make()
 * once; its own flag decides whether an exit handler removes the folder. Both routes abort on
 * failure, so callers get paths with no error to check.
 */
#include "support/posix/test_ca.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/system.h"

namespace host::test {

namespace {

// set -e ends the script at the first failing command, which makeIn() sees as a nonzero status.
// Each CA must exist before the leaves it signs. The expired leaf needs the small index, serial
// and config files because openssl ca keeps a database.
const char* kScript = R"sh(
set -e
cd "$1"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }
ca() {  # name
  key "$1.key"
  openssl req -x509 -new -key "$1.key" -out "$1.pem" -days 30 -subj "/CN=Corvane test $1" 2>/dev/null
}
leaf() {  # name signer san
  key "$1.key"
  openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=$1" 2>/dev/null
  printf 'subjectAltName=%s\n' "$3" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 30 -out "$1.pem" \
    -extfile "$1.ext" 2>/dev/null
}
ca ca
ca stranger
leaf localhost ca "DNS:localhost,IP:127.0.0.1"
leaf other ca "DNS:other.invalid"
leaf unknown stranger "DNS:localhost,IP:127.0.0.1"
# openssl x509 cannot backdate; openssl ca can.
key expired.key
openssl req -new -key expired.key -out expired.csr -subj "/CN=localhost" 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' > expired.ext
: > index.txt
echo 01 > serial
printf '[ca]\ndefault_ca = test\n[test]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\n' > ca.cnf
printf 'default_md = sha256\npolicy = anything\n[anything]\ncommonName = supplied\n' >> ca.cnf
openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in expired.csr -out expired.pem -notext \
  -startdate 20200101000000Z -enddate 20200201000000Z -extfile expired.ext 2>/dev/null
)sh";

void makeIn(const std::string& folder) {
  std::filesystem::create_directories(folder);
  std::string script = folder + "/make.sh";
  // The temporary stream is closed at the end of this statement, so the script is fully on disk
  // before sh reads it.
  std::ofstream(script) << kScript;
  std::string cmd = "sh '" + script + "' '" + folder + "'";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "making the test certificates failed\n");
    std::abort();
  }
}

// The folder of another program of this run, which removes it; else a new one of our own.
TestCertificates make(bool* own) {
  TestCertificates c;
  auto shared = platform::getEnv(kTestCertsVariable);
  *own = !shared || shared->empty();
  if (*own) {
    auto marker = platform::createTempFile("testca");
    c.folder = marker.value + ".d";
    // The marker only supplies a unique name: /tmp/x gives the folder /tmp/x.d.
    platform::removeFile(marker.value);
    makeIn(c.folder);
  } else {
    c.folder = *shared;
    if (!std::filesystem::exists(c.folder + "/ca.pem") || !std::filesystem::exists(c.folder + "/unknown.pem")) {
      std::fprintf(stderr, "%s names no folder of test certificates: %s\n", kTestCertsVariable, c.folder.c_str());
      std::abort();
    }
  }
  // The names must match those in the script: "other" gives other.pem and other.key.
  auto pair = [&](const char* name) {
    return TestCertificates::Pair{c.folder + "/" + name + ".pem", c.folder + "/" + name + ".key"};
  };
  c.caFile = c.folder + "/ca.pem";
  c.localhost = pair("localhost");
  c.otherHost = pair("other");
  c.expired = pair("expired");
  c.unknownCa = pair("unknown");
  return c;
}

}  // namespace

const TestCertificates& testCertificates() {
  static bool own = false;
  static const TestCertificates certs = make(&own);
  // Registered after certs is built, so at exit the handler runs before certs is destroyed and can
  // still read its folder. The comma expression turns the registration into a value for a static,
  // which makes it happen once.
  static const bool cleanup = own && (std::atexit([] {
                                 std::error_code ec;
                                 std::filesystem::remove_all(certs.folder, ec);
                               }),
                               true);
  (void)cleanup;
  return certs;
}

}  // namespace host::test
